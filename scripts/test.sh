#!/usr/bin/env bash
# Installs what is missing, builds Corvane, and runs every test: the normal build, then the
# core's tests under AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer.
# Set CORVANE_TEST_PRESETS (e.g. "default") to run fewer builds while developing.
set -uo pipefail
cd "$(dirname "$0")/.."

echo "=== install: packages"
./scripts/install-deps.sh || exit 1
. scripts/common.sh

# A JACK server that was killed leaves its entry in JACK's shared-memory registry, and after
# eight such entries every new server refuses to start ("Too many servers already active").
# The tests' servers clear their own entries, even when one had to be killed; what a test
# program that was itself killed may have left is cleared here, but only files of this user,
# and only while no JACK server of any kind runs on the machine (another user's, or one in
# another container that shares /dev/shm, owns its own files).
if ! pgrep -x jackd >/dev/null 2>&1 && ! pgrep -x jackdbus >/dev/null 2>&1; then
  find /dev/shm -maxdepth 1 -user "$(id -u)" \( -name 'jack-*' -o -name 'jack_*' \) \
    -exec rm -rf {} + 2>/dev/null || true
fi

# A full run needs several gigabytes for its build trees: say what there is, so that a build
# that fails for want of disk is plain from the log.
echo "=== disk: $(df -h . | awk 'NR == 2 { print $4 " free of " $2 }')"

# The compile cache's counters before the builds, to say at the end how much of this run it served.
cache_counts() {
  command -v ccache >/dev/null 2>&1 || return 0
  ccache --print-stats 2>/dev/null |
    awk '$1 ~ /^(direct_cache_hit|preprocessed_cache_hit)$/ { h += $2 } $1 == "cache_miss" { m += $2 }
         END { print h + 0, m + 0 }'
}
cache_before=$(cache_counts)

presets=${CORVANE_TEST_PRESETS:-"default asan tsan"}
jobs=${CORVANE_JOBS:-$(nproc)}
total_passed=0
total_failed=0
status=0

for preset in $presets; do
  echo "=== $preset: configure and build"
  if ! corvane_configure "$preset" >"build-$preset.configure.log" 2>&1; then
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

cache_after=$(cache_counts)
if [ -n "$cache_before" ] && [ -n "$cache_after" ]; then
  read -r hits_before misses_before <<<"$cache_before"
  read -r hits_after misses_after <<<"$cache_after"
  hits=$((hits_after - hits_before))
  misses=$((misses_after - misses_before))
  if [ $((hits + misses)) -gt 0 ]; then
    echo "=== compile cache: $hits hits, $misses misses ($((100 * hits / (hits + misses)))% served from the cache)"
  else
    echo "=== compile cache: nothing compiled"
  fi
fi

echo
echo "corvane: $total_passed passed, $total_failed failed"
exit $status
