#!/usr/bin/env bash
# Installs what is needed, builds Ovalis and starts it: the desktop program
# when a display is available (arguments go to it, e.g. a data file),
# otherwise the command-line program on an example data set, showing its
# report. With --web [PORT], builds the web edition and serves it on this
# computer (port 8000 unless named), printing the address to open.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ "${1:-}" = "--web" ]; then
    bash scripts/build-web.sh
    exec node web/serve.mjs build-web/site "${2:-8000}"
fi
bash scripts/build.sh
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec build/src/gui/ovalis "$@"
fi
echo
echo "No display available (DISPLAY and WAYLAND_DISPLAY are not set), so the desktop"
echo "program cannot open its windows; running the command-line program instead."
echo "Running: build/src/cli/ovalis-cli examples/wings-small-variation.lmk"
echo
exec build/src/cli/ovalis-cli examples/wings-small-variation.lmk
