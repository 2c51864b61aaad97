#!/usr/bin/env bash
# Installs what is needed, builds Ovalis and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
echo
echo "Built the core library (build/src/libovalis_core.a)."
echo "The programs ovalis and ovalis-cli are not part of this version yet."
