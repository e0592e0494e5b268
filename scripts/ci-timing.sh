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
#
# Where the kernel's cpuacct controller can be written (root, cgroup v1), each run goes in a group
# of its own and each phase also shows the processor time its processes used: on a shared machine
# other work stretches the wall time of a pinned run far more than its processor time, and a phase
# that keeps both cores busy needs at least half its processor time as wall time on two cores.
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

# The processor time, in nanoseconds, of every process in group $1 since the group was made, or
# "-" where there is no group.
cpu_ns() { if [ -n "$1" ]; then cat "$1/cpuacct.usage"; else echo -; fi; }

# Prints "<phase>\t<seconds>\t<processor seconds or ->" for each span between two "=== " lines of
# a log whose lines are "<epoch seconds> <processor ns or -> <text>".
phases() {
  awk '
    function cpu(a, b) { return (a == "-" || b == "-") ? "-" : sprintf("%d", (b - a) / 1e9) }
    / === / {
      t = $1; c = $2; sub(/^[^ ]+ [^ ]+ === /, ""); text = $0
      if (name != "") printf "%s\t%d\t%s\n", name, t - start, cpu(cstart, c)
      name = text; start = t; cstart = c
    }
    END { if (name != "") printf "%s\t%d\t%s\n", name, last - start, cpu(cstart, clast) }
    { last = $1; clast = $2 }' "$1"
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
  group=/sys/fs/cgroup/cpuacct/corvane-timing-$$-$run
  mkdir "$group" 2>/dev/null || group=
  start=$(date +%s)
  (
    [ -n "$group" ] && echo $BASHPID >"$group/cgroup.procs"
    cd "$clone" && exec taskset -c "$cpus" env "${env_cache[@]}" CI=true bash .ci/run 2>&1
  ) | while IFS= read -r line; do
    printf '%s %s %s\n' "$(date +%s)" "$(cpu_ns "$group")" "$line"
  done >"$log"
  total=$(($(date +%s) - start))
  echo
  echo "== $run: $((total / 60)) min $((total % 60)) s in all, load $(cut -d' ' -f1-3 /proc/loadavg) at the end; $(grep -E '^[0-9]+ [-0-9]+ corvane: ' "$log" | cut -d' ' -f3-)"
  phases "$log" | while IFS=$'\t' read -r name seconds cpu; do
    if [ "$cpu" = - ]; then
      printf '  %-40s %3d min %2d s\n' "$name" $((seconds / 60)) $((seconds % 60))
    else
      printf '  %-40s %3d min %2d s   (processor %3d min %2d s)\n' "$name" \
        $((seconds / 60)) $((seconds % 60)) $((cpu / 60)) $((cpu % 60))
    fi
  done
  [ -n "$group" ] && rmdir "$group" 2>/dev/null
  rm -rf "$clone"
done
