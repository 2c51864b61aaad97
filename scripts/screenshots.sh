#!/usr/bin/env bash
# Takes the README's screenshots under Xvfb (docs/main-window.png and
# docs/report.png): the desktop program after a compute on an example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target ovalis_screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
    build/tests/gui/ovalis_screenshots docs examples/wings-small-variation.lmk
