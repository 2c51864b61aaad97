#!/usr/bin/env bash
# Builds the Debian package of Ovalis (desktop and command-line program, help,
# man pages, desktop entry, icons, data file types, AppStream metadata) into
# build-package/, its dependencies found by dpkg-shlibdeps:
#   bash scripts/package-deb.sh        # then: sudo apt-get install ./build-package/ovalis_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVALIS_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr "$@" >/dev/null
cmake --build build-package --parallel "$(nproc)"
(cd build-package && cpack -G DEB)
ls build-package/ovalis_*.deb
