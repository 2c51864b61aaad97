#!/usr/bin/env bash
# Installs what is needed, builds Ovalis and starts it: the desktop program
# when a display is available (arguments go to it, e.g. a data file),
# otherwise the command-line program on an example data set, showing its
# report. With --web [PORT] [--host ADDRESS], installs only what the web
# edition needs, builds it and serves it on this computer (port 8000 unless
# named; --host 0.0.0.0 for the local network too), printing the address to
# open.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--web" ]; then
    shift
    bash scripts/install-deps.sh --web-only
    bash scripts/build-web.sh
    port=8000
    if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
        port=$1
        shift
    fi
    exec node web/serve.mjs build-web/site "$port" "$@"
fi
bash scripts/install-deps.sh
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
