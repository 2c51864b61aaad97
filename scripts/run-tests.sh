#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test, the R
# package's through R CMD check. With --sanitize, the same C++ tests built
# with AddressSanitizer and UndefinedBehaviorSanitizer (GUI tests included)
# in build-sanitize.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
if [ "${1:-}" = "--sanitize" ]; then
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVALIS_BUILD_TESTS=ON \
        -DOVALIS_SANITIZE=ON >/dev/null
    cmake --build build-sanitize --parallel "$(nproc)"
    # Every finding, a leak included, fails its test.
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ctest --test-dir build-sanitize --output-on-failure --parallel "$(nproc)"
    exit
fi
bash scripts/build.sh -DOVALIS_BUILD_TESTS=ON
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
# The R package: built from the tree, checked with its tests, which compare
# with the ovalis-cli just built.
bash scripts/r-package.sh --check build/src/cli/ovalis-cli
