#!/usr/bin/env bash
# Installs what is missing, builds Corvane, and runs every test: the normal build, then the
# core's tests under AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer.
# Set CORVANE_TEST_PRESETS (e.g. "default") to run fewer builds while developing.
set -uo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh || exit 1

# A JACK server that was killed leaves its entry in JACK's shared-memory registry, and after
# eight such entries every new server refuses to start ("Too many servers already active").
# When no JACK server runs at all, whatever JACK left in /dev/shm is stale: clear it so the
# JACK tests start from a clean registry.
if ! pgrep -x jackd >/dev/null 2>&1; then
  rm -rf /dev/shm/jack-shm-registry /dev/shm/jack-[0-9]* /dev/shm/jack_* 2>/dev/null || true
fi

# A full run needs several gigabytes for its build trees: say what there is, so that a build
# that fails for want of disk is plain from the log.
echo "=== disk: $(df -h . | awk 'NR == 2 { print $4 " free of " $2 }')"

presets=${CORVANE_TEST_PRESETS:-"default asan tsan"}
jobs=${CORVANE_JOBS:-$(nproc)}
total_passed=0
total_failed=0
status=0

for preset in $presets; do
  echo "=== $preset: configure and build"
  if ! cmake --preset "$preset" -DCORVANE_WERROR=ON >"build-$preset.configure.log" 2>&1; then
    cat "build-$preset.configure.log"
    echo "=== $preset: configure FAILED"
    status=1
    continue
  fi
  rm -f "build-$preset.configure.log"
  if ! cmake --build --preset "$preset" -j "$jobs"; then
    echo "=== $preset: build FAILED"
    status=1
    continue
  fi
  echo "=== $preset: tests"
  log=$(mktemp)
  ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  rm -f "$log"
  if [ -n "$summary" ]; then
    failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
    count=$(echo "$summary" | sed -E 's/.* failed out of ([0-9]+).*/\1/')
    total_passed=$((total_passed + count - failed))
    total_failed=$((total_failed + failed))
  fi
  if [ "$rc" -ne 0 ]; then
    status=1
  elif [ "$preset" != default ]; then
    # A sanitizer tree serves only this run: once its tests pass, give its disk back before the
    # next tree is built. The default tree stays; it holds the program that the start command runs.
    rm -rf "build/$preset"
  fi
done

echo
echo "corvane: $total_passed passed, $total_failed failed"
exit $status
