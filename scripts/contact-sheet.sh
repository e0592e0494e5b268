#!/usr/bin/env bash
# Shows the contact sheet (every control of the user interface, with a dialog and a dialog-type
# window beside it) on a virtual X screen with Qt's xcb platform (Qt Quick painting in software:
# Xvfb has no GPU), and saves the screen as
# build/<preset>/screenshots/controls/contact-sheet.png. Build the preset first.
#   bash scripts/contact-sheet.sh [preset]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
sheet="$PWD/build/$preset/app/ui/tools/contact_sheet"
out="$PWD/build/$preset/screenshots/controls/contact-sheet.png"
if [ ! -x "$sheet" ]; then
  echo "contact-sheet: $sheet is missing: build the $preset preset first" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-screen 0 1366x900x24" bash -c '
  set -u
  QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software XDG_RUNTIME_DIR="$(mktemp -d)" "$1" &
  pid=$!
  # Wait until all three windows are mapped, then give the canvases their first paint.
  for name in "^Contact sheet$" "^Custom window$" "^Unsaved Changes$"; do
    timeout 30 xdotool search --sync --onlyvisible --name "$name" >/dev/null
  done
  sleep 1
  import -window root "$2"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
' contact-sheet "$sheet" "$out"
echo "contact-sheet: $out"
