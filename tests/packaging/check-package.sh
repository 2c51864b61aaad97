#!/usr/bin/env bash
# Builds the Debian package from the build tree (as scripts/package-deb.sh
# does, without its build flags) and checks it: lintian finds no error and no
# warning, the copyright file is the project's machine-readable one, and the
# package's version is the latest of its changelog and of the AppStream
# releases. Exit status 77 (skipped) when lintian is not installed.
#   check-package.sh CPACK BUILD_DIR SOURCE_DIR VERSION APP_ID GUI(ON|OFF)
set -euo pipefail
cpack=$1 build=$2 source=$3 project_version=$4 app_id=$5 gui=$6

command -v lintian >/dev/null || { echo "skipped: lintian is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }
deb=$(echo "$work"/ovalis_*.deb)
root=$work/root
dpkg-deb -x "$deb" "$root"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Informational tags only. (Run as root, lintian says that it is.)
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    { grep -v '^running with root privileges' "$work/lintian.log" >&2; fail "lintian reports errors or warnings"; }

doc=$root/usr/share/doc/ovalis
cmp -s "$doc/copyright" "$source/packaging/copyright" || fail "copyright file is not packaging/copyright"
head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright file is not machine-readable"

package_version=$(dpkg-deb -f "$deb" Version)
[ "$package_version" = "$project_version" ] || fail "package version $package_version, project $project_version"
changelog_version=$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -SVersion)
[ "$changelog_version" = "$project_version" ] ||
    fail "latest changelog entry is $changelog_version, the project is $project_version"

if [ "$gui" = ON ]; then
    metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
    grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "AppStream metadata names no MIT licence"
    release=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1)
    [ "$release" = "<release version=\"$project_version\"" ] ||
        fail "latest AppStream release is '$release', the project is $project_version"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failed checks of the package" >&2
    exit 1
fi
echo "package $(basename "$deb") checked"
