#!/usr/bin/env bash
# Builds the web edition into build-web/site, a folder of static files that
# any static host can serve as it is (scripts/run.sh --web serves it here).
# Needs Debian's emscripten (scripts/install-deps.sh installs it).
set -euo pipefail
cd "$(dirname "$0")/.."
# The optimizer of Debian's emscripten finds Debian's acorn only here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Compiled objects shared between builds where ccache is at hand.
if command -v ccache >/dev/null; then
    export EM_COMPILER_WRAPPER=ccache
fi
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# OVALIS_JOBS caps the compile jobs on a shared machine.
cmake --build build-web --parallel "${OVALIS_JOBS:-$(nproc)}"
echo "The site is in build-web/site ($(du -sh build-web/site | cut -f1))."
