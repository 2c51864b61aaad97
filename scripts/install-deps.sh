#!/usr/bin/env bash
# Installs what building and testing Ovalis needs on Debian (as root or
# through sudo). Packages already present are left alone. With --fuzz it
# also installs clang and its libFuzzer runtime for the fuzz targets; with
# --bench, numpy for the baseline script of the benchmarks. With --web-only,
# only what building and serving the web edition needs (no Qt, R, packaging
# tools or browser). With --list it prints the packages, one a line, and
# installs nothing.
set -euo pipefail

# The web edition: the build tools, the compiler (with its prebuilt system
# libraries) and the parser its optimizer needs.
web=(cmake ninja-build python3 emscripten node-acorn)
packages=(
    build-essential cmake ninja-build pkg-config python3
    # JSON of the markups files (header only; also found by emscripten and the R package)
    nlohmann-json3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-svg-dev libgl-dev
    xvfb xauth
    # the metrics of Arial and Courier New, which the windows are laid out for
    fonts-liberation
    poppler-utils
    # packaging: the Debian package's dependencies, and the checks of the
    # installed tree (desktop entry, AppStream metadata, data file types) and
    # of the package
    dpkg-dev file desktop-file-utils appstream shared-mime-info lintian
    # the R package: R, Rcpp, its tests and the shapes package they compare
    # with, and what builds its vignette (knitr, pandoc)
    r-base-dev r-cran-rcpp r-cran-testthat r-cran-shapes r-cran-rmarkdown
    # so that the package's three builds (its vignette, the check, an install)
    # compile the core once
    ccache
    # the web edition, and the browser its tests drive
    "${web[@]}" chromium
)
list=0
extra=()
for option in "$@"; do
    case "$option" in
        --fuzz) extra+=(clang libclang-rt-dev) ;;
        --bench) extra+=(python3-numpy) ;;
        --web-only) packages=("${web[@]}") ;;
        --list) list=1 ;;
        *) echo "Unknown option: $option (use --fuzz, --bench, --web-only, --list)" >&2; exit 2 ;;
    esac
done
packages+=(${extra[@]+"${extra[@]}"})
# Node and npm (for emscripten and the web tests) from Debian only where
# none is installed: a newer one stays.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
if [ "$list" = 1 ]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Please run as root or install sudo." >&2; exit 1; }
    sudo=sudo
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
