#!/usr/bin/env bash
# Installs what is missing, builds Corvane and starts it. Arguments go to the program
# (an optional project file to open).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
. scripts/common.sh
corvane_configure default >/dev/null
cmake --build --preset default -j "$(nproc)"

app=build/default/app/corvane
if [ -x "$app" ]; then
  exec "$app" "$@"
fi
echo "The core library and its tests are built (build/default/ffi/libcorvane_core.so)."
echo "The Corvane program itself is not built yet: the desktop application does not exist yet."
