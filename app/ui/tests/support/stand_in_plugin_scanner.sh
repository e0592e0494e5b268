#!/bin/sh
# Stands in for the plugin scanner in the view model's tests: writes its process id and its
# arguments, one per line, to the file named by CORVANE_TEST_SCANNER_LOG (whole, by a rename),
# then either becomes a sleep of CORVANE_TEST_SCANNER_SLEEP seconds (the same process, for a
# cancel to kill) or writes an empty known-plugin list to its first argument and ends.
{
  echo "$$"
  for argument in "$@"; do echo "$argument"; done
} > "$CORVANE_TEST_SCANNER_LOG.part"
mv "$CORVANE_TEST_SCANNER_LOG.part" "$CORVANE_TEST_SCANNER_LOG"
if [ -n "$CORVANE_TEST_SCANNER_SLEEP" ]; then exec sleep "$CORVANE_TEST_SCANNER_SLEEP"; fi
echo '<KNOWNPLUGINS/>' > "$1"
