#!/usr/bin/env bash
# Installs what is needed, builds Ovalis and runs the command-line program on
# an example data set, showing its report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
echo
echo "Running: build/src/cli/ovalis-cli examples/wings-small-variation.lmk"
echo
exec build/src/cli/ovalis-cli examples/wings-small-variation.lmk
