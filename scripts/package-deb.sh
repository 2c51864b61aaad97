#!/usr/bin/env bash
# Builds the Debian package of Ovalis (desktop and command-line program, help,
# man pages, desktop entry, icons, data file types, AppStream metadata,
# copyright and changelog) into build-package/, its dependencies found by
# dpkg-shlibdeps:
#   bash scripts/package-deb.sh        # then: sudo apt-get install ./build-package/ovalis_*.deb
# The programs are built with Debian's standard flags and reproducibly: the
# same source gives the same programs in whatever folder it is built.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# Debian's flags with every hardening feature: stack protector, fortified
# functions, full RELRO with immediate binding; -ffile-prefix-map turns this
# folder into "." in whatever the compiler records. CMake reads no CPPFLAGS,
# so they join the compiler's flags.
flag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cxxflags="$(flag CXXFLAGS) $(flag CPPFLAGS)"
ldflags=$(flag LDFLAGS)
# Every time stamp a tool writes (Qt's resource compiler, the archive) is the
# date of the latest changelog entry.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -STimestamp)
export SOURCE_DATE_EPOCH

cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVALIS_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    "$@" >/dev/null
cmake --build build-package --parallel "$(nproc)"
(cd build-package && cpack -G DEB)
ls build-package/ovalis_*.deb
