#!/usr/bin/env bash
# What scripts/install-deps.sh installs for each choice of parts (listed,
# nothing installed): the web edition alone brings no Qt, R, packaging tools
# or browser, and the default brings everything.
#   check-install-parts.sh SOURCE_DIR
set -euo pipefail
script="$1/scripts/install-deps.sh"
failed=0

# options | packages that must be listed | packages that must not
cases=(
    "|qt6-base-dev r-base-dev lintian emscripten node-acorn chromium libgtest-dev|clang python3-numpy"
    "--web-only|cmake ninja-build emscripten node-acorn|qt6-base-dev r-base-dev lintian chromium libgtest-dev build-essential"
    "--web-only --fuzz|emscripten clang libclang-rt-dev|qt6-base-dev r-base-dev"
    "--fuzz --web-only|emscripten clang libclang-rt-dev|qt6-base-dev r-base-dev"
    "--bench|python3-numpy qt6-base-dev|clang"
)
for c in "${cases[@]}"; do
    IFS='|' read -r options present absent <<<"$c"
    # shellcheck disable=SC2086
    listed=$(bash "$script" $options --list)
    for p in $present; do
        grep -qx "$p" <<<"$listed" || { echo "FAIL [$options]: $p not listed"; failed=1; }
    done
    for p in $absent; do
        if grep -qx "$p" <<<"$listed"; then echo "FAIL [$options]: $p listed"; failed=1; fi
    done
done
if bash "$script" --bogus --list >/dev/null 2>&1; then
    echo "FAIL: an unknown option is taken"
    failed=1
fi
exit "$failed"
