#!/usr/bin/env bash
# Assembles the R package ovalis in build-r/ovalis from r/, the core's
# sources (src/core, as they stand) and the example data, and builds its
# source tarball build-r/ovalis_<version>.tar.gz with R CMD build.
#
#   --check CLI    then runs R CMD check on the tarball (no manual), whose
#                  tests compare with the ovalis-cli program at CLI; fails
#                  on any error or warning
#   --install LIB  then installs the tarball into the R library folder LIB
#
# The package's dependencies come from Debian (scripts/install-deps.sh).
# ccache, when installed, keeps the core's compiled objects between runs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

check_cli="" install_lib=""
while [ $# -gt 0 ]; do
    case "$1" in
        --check) check_cli=${2:?--check needs the path of ovalis-cli}; shift 2 ;;
        --install) install_lib=${2:?--install needs an R library folder}; shift 2 ;;
        *) echo "Unknown option: $1 (use --check CLI, --install LIB)" >&2; exit 2 ;;
    esac
done

# The version, program name and year, as CMake gives them to ProgramInfo.h.
version=$(sed -n 's/^project(Ovalis VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
program=$(sed -n 's/^set(OVALIS_PROGRAM_NAME "\(.*\)")$/\1/p' src/core/base/CMakeLists.txt)
year=$(sed -n 's/^set(OVALIS_COPY_YEAR "\(.*\)")$/\1/p' src/core/base/CMakeLists.txt)
if [ -z "$version" ] || [ -z "$program" ] || [ -z "$year" ]; then
    echo "Cannot find the version, program name or year in the CMake files." >&2
    exit 1
fi

out=build-r
stage=$out/ovalis
rm -rf "$stage"
mkdir -p "$stage"
cp -R r/. "$stage/"
rm "$stage/DESCRIPTION.in"
sed "s/@VERSION@/$version/" r/DESCRIPTION.in > "$stage/DESCRIPTION"

# The core, each layer in its own folder, with its generated header. The
# default error box writes to standard error, which an R package may not:
# the glue's console.cpp stands in for it.
objects=()
for layer in base model analysis io report plot workspace; do
    mkdir -p "$stage/src/core/$layer"
    cp src/core/$layer/*.h "$stage/src/core/$layer/"
    for source in src/core/$layer/*.cpp; do
        [ "$source" = src/core/base/StandardErrorBox.cpp ] && continue
        cp "$source" "$stage/src/core/$layer/"
        objects+=("core/$layer/$(basename "${source%.cpp}").o")
    done
done
sed -e "s/@OVALIS_PROGRAM_NAME@/$program/" -e "s/@PROJECT_VERSION@/$version/" \
    -e "s/@OVALIS_COPY_YEAR@/$year/" src/core/base/ProgramInfo.h.in > "$stage/src/core/base/ProgramInfo.h"
if grep -q '@[A-Z_]*@' "$stage/src/core/base/ProgramInfo.h"; then
    echo "ProgramInfo.h.in names a value this script does not fill in." >&2
    exit 1
fi
sed "s|@CORE_OBJECTS@|${objects[*]}|" r/src/Makevars.in > "$stage/src/Makevars.in"

mkdir -p "$stage/inst/extdata"
cp examples/*.lmk examples/*.kmx "$stage/inst/extdata/"

export MAKEFLAGS=${MAKEFLAGS:--j2}
if command -v ccache >/dev/null; then
    compiler=$(R_MAKEVARS_USER=/dev/null R CMD config CXX20)
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} R_MAKEVARS_USER=$root/$out/Makevars-ccache
    echo "CXX20 = ccache $compiler" > "$R_MAKEVARS_USER"
fi

cd "$out"
R CMD build --no-manual ovalis
tarball=ovalis_$version.tar.gz

if [ -n "$check_cli" ]; then
    case "$check_cli" in /*) ;; *) check_cli=$root/$check_cli ;; esac
    if [ ! -x "$check_cli" ]; then
        echo "ovalis-cli not found at $check_cli: the R tests compare with it." >&2
        exit 1
    fi
    # An empty local repository to look packages up in: nothing is
    # downloaded.
    mkdir -p repo/src/contrib
    : > repo/src/contrib/PACKAGES
    echo "options(repos = c(local = 'file://$PWD/repo'))" > check.Rprofile
    R_PROFILE=$PWD/check.Rprofile OVALIS_CLI=$check_cli _R_CHECK_TESTS_NLINES_=0 \
        R CMD check --no-manual "$tarball"
    status=$(sed -n 's/^Status: //p' ovalis.Rcheck/00check.log)
    if [ -z "$status" ] || echo "$status" | grep -q -E 'ERROR|WARNING'; then
        echo "R CMD check: ${status:-no status}" >&2
        exit 1
    fi
fi

if [ -n "$install_lib" ]; then
    mkdir -p "$install_lib"
    R CMD INSTALL --library="$install_lib" "$tarball"
fi
