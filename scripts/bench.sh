#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its comparison with an independent tool.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
corvane_configure default >/dev/null
cmake --build --preset default -j "$(nproc)"
for b in build/default/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "=== $(basename "$b")"
  "$b" "$@"
done
