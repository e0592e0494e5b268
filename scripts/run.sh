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
# Corvane runs on X11 (a Wayland session provides DISPLAY through XWayland).
if [ -z "${DISPLAY:-}" ]; then
  cat <<MESSAGE
Corvane is built ($app), but DISPLAY is not set: there is no X11 display to show it on.
On a machine without a display, run it on a virtual one:

  xvfb-run -a -s "-screen 0 1366x900x24" $app [project.corvane]

A running JACK server or a sound card gives it an audio device.
MESSAGE
  exit 1
fi
exec "$app" "$@"
