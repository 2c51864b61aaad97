#!/usr/bin/env bash
# Renders the distance plot of a data file to a picture for the README:
#   bash scripts/plot-screenshot.sh DATAFILE [PICTURE] [WIDTHxHEIGHT]
# PICTURE defaults to docs/plot-example.png (BMP, EMF, SVG, PNG or PDF by
# its extension), the size to 540x498: about the square plot with its
# numbers. Builds ovalis-cli when needed; no display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."

data=${1:?usage: $0 DATAFILE [PICTURE] [WIDTHxHEIGHT]}
picture=${2:-docs/plot-example.png}
size=${3:-540x498}

cli=build/src/cli/ovalis-cli
if [ ! -x "$cli" ]; then
    cmake -S . -B build -G Ninja -DOVALIS_BUILD_GUI=OFF >/dev/null
    cmake --build build -j2 --target ovalis-cli
fi
mkdir -p "$(dirname "$picture")"
QT_QPA_PLATFORM=offscreen "$cli" --plot "$picture" --plot-size "$size" "$data" >/dev/null
echo "Wrote $picture"
