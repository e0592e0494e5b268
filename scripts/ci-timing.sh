#!/usr/bin/env bash
# Measures the test command as CI meets it: a fresh clone of the current commit in a temporary
# folder, pinned to two cores, run as `CI=true bash .ci/run`, and prints the wall time of each
# phase (the log's "=== " lines: install, each preset's configure and build, each preset's tests).
#
#   bash scripts/ci-timing.sh [RUN...]     RUN: cold (no compile cache), empty (a new, empty
#                                          cache), warm (that cache again, in a second fresh clone)
#                                          default: cold empty warm
# CORVANE_TIMING_CPUS (default 0,1) names the cores. Each run's whole log is kept beside the
# table, in the printed folder.
set -uo pipefail
cd "$(dirname "$0")/.."

runs=("$@")
[ "${#runs[@]}" -eq 0 ] && runs=(cold empty warm)
cpus=${CORVANE_TIMING_CPUS:-0,1}
commit=$(git rev-parse HEAD)
work=$(mktemp -d /tmp/corvane-timing.XXXXXX)
cache="$work/ccache"
mkdir -p "$cache"
echo "timing $commit on cores $cpus ($(nproc) here), load $(cut -d' ' -f1-3 /proc/loadavg), in $work"

# Prints "<phase>\t<seconds>" for each span between two timestamped "=== " lines of a log whose
# lines are "<epoch seconds> <text>".
phases() {
  awk '
    / === / {
      t = $1; sub(/^[^ ]+ === /, ""); text = $0
      if (name != "") printf "%s\t%d\n", name, t - start
      name = text; start = t
    }
    END { if (name != "") printf "%s\t%d\n", name, last - start }
    { last = $1 }' "$1"
}

for run in "${runs[@]}"; do
  case "$run" in
    cold) env_cache=(CCACHE_DISABLE=1) ;;
    empty) rm -rf "$cache" && mkdir -p "$cache"; env_cache=(CCACHE_DIR="$cache") ;;
    warm) env_cache=(CCACHE_DIR="$cache") ;;
    *) echo "unknown run: $run (cold, empty or warm)" >&2; exit 2 ;;
  esac
  clone="$work/clone-$run"
  git clone -q --no-hardlinks . "$clone" && git -C "$clone" checkout -q "$commit" || exit 1
  log="$work/$run.log"
  start=$(date +%s)
  (cd "$clone" && taskset -c "$cpus" env "${env_cache[@]}" CI=true bash .ci/run 2>&1) |
    while IFS= read -r line; do printf '%s %s\n' "$(date +%s)" "$line"; done >"$log"
  total=$(($(date +%s) - start))
  echo
  echo "== $run: $((total / 60)) min $((total % 60)) s in all; $(grep -E '^[0-9]+ corvane: ' "$log" | cut -d' ' -f2-)"
  phases "$log" | while IFS=$'\t' read -r name seconds; do
    printf '  %-32s %3d min %2d s\n' "$name" $((seconds / 60)) $((seconds % 60))
  done
  rm -rf "$clone"
done
