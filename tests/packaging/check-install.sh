#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks the installed tree:
# programs (with no path of the build machine in them), licence and
# changelog, help pages where the installed program looks for them, man
# pages and, with the desktop program, desktop entry, icons, data file types
# and AppStream metadata (validated when the validators are installed).
#   check-install.sh CMAKE BUILD_DIR SOURCE_DIR VERSION APP_ID GUI(ON|OFF) SANITIZE(ON|OFF)
set -euo pipefail
cmake=$1 build=$2 source=$3 project_version=$4 app_id=$5 gui=$6 sanitize=$7

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root "$cmake" --install "$build" --prefix /usr >/dev/null
usr=$root/usr

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_file() { [ -f "$usr/$1" ] || fail "not installed: /usr/$1"; }

expect_file bin/ovalis-cli
[ -x "$usr/bin/ovalis-cli" ] || fail "ovalis-cli is not executable"
version=$("$usr/bin/ovalis-cli" --version) || fail "ovalis-cli --version failed"
[ "$version" = "ovalis-cli $project_version" ] || fail "ovalis-cli --version says '$version'"
expect_file share/man/man1/ovalis-cli.1.gz
gzip -t "$usr/share/man/man1/ovalis-cli.1.gz" || fail "ovalis-cli.1.gz is no gzip file"

# The licence and the history go with every installation.
expect_file share/doc/ovalis/copyright
expect_file share/doc/ovalis/changelog.gz

# No folder of the machine that built them is compiled into the programs
# (their debug information aside), neither as bytes nor as Qt's UTF-16 text:
# two builds in different folders differ in nothing else. (The sanitizers
# write the source files' paths into the programs for their reports.)
if [ "$sanitize" = ON ]; then
    echo "skipped: the sanitizers' programs name their sources"
else
    for program in "$usr"/bin/*; do
        strip -o "$root/stripped" "$program"
        { strings -a "$root/stripped"; strings -a -el "$root/stripped"; } >"$root/strings"
        for dir in "$source" "$build"; do
            grep -qF "$dir" "$root/strings" && fail "$(basename "$program") holds the build machine's path $dir"
        done
    done
fi

# The man pages carry the date of the latest changelog entry (the day its
# trailer line writes, in whatever zone) and the project's version.
day=$(sed -n 's/^ -- .*>  [A-Z][a-z][a-z], \([0-9]* [A-Z][a-z][a-z] [0-9]*\) .*/\1/p' "$source/packaging/changelog" | head -1)
changelog_date=$(date -u -d "$day" +%F)
for page in "$usr"/share/man/man1/*.1.gz; do
    th=$(zcat "$page" | grep -m1 '^\.TH ')
    case "$th" in
    *" \"$changelog_date\" \"Ovalis $project_version\" "*) ;;
    *) fail "$(basename "$page") says '$th', not the changelog's date $changelog_date and version $project_version" ;;
    esac
done

# The example data, where the desktop program's Help > Examples looks:
# ../share/ovalis/examples from its own folder.
for example in "$source"/examples/*; do
    cmp -s "$example" "$usr/bin/../share/ovalis/examples/$(basename "$example")" ||
        fail "example $(basename "$example") not installed as it is"
done

# Every help page, where the installed program looks: ../share/ovalis/help
# from its own folder.
for page in "$source"/help/*; do
    cmp -s "$page" "$usr/bin/../share/ovalis/help/$(basename "$page")" ||
        fail "help page $(basename "$page") not installed as it is"
done

if [ "$gui" = ON ]; then
    expect_file bin/ovalis
    version=$("$usr/bin/ovalis" --version) || fail "ovalis --version failed"
    [ "$version" = "ovalis $project_version" ] || fail "ovalis --version says '$version'"
    expect_file share/man/man1/ovalis.1.gz

    desktop=share/applications/$app_id.desktop
    expect_file "$desktop"
    grep -qx 'Exec=ovalis %f' "$usr/$desktop" || fail "the desktop entry does not open a file given to it"
    grep -qx 'MimeType=application/x-ovalis-landmarks;application/x-ovalis-matrix;' "$usr/$desktop" ||
        fail "the desktop entry does not name the data file types"
    expect_file "share/metainfo/$app_id.metainfo.xml"

    expect_file share/icons/hicolor/scalable/apps/ovalis.svg
    for size in 16 22 24 32 48 64 128 256; do
        png=share/icons/hicolor/${size}x${size}/apps/ovalis.png
        expect_file "$png"
        [ -f "$usr/$png" ] && ! file "$usr/$png" | grep -q "PNG image data, $size x $size," &&
            fail "$png is not a $size x $size PNG"
    done

    # The data file types: both globs, matched in any letter case (no ":cs"
    # flag in the database built from them).
    expect_file share/mime/packages/ovalis.xml
    if command -v update-mime-database >/dev/null; then
        # (its note that the folder is not searched goes with the log)
        update-mime-database "$usr/share/mime" 2>"$root/mime.log" ||
            { cat "$root/mime.log" >&2; fail "update-mime-database refused ovalis.xml"; }
        for glob in 'application/x-ovalis-landmarks:\*\.lmk$' 'application/x-ovalis-matrix:\*\.kmx$'; do
            grep -q "$glob" "$usr/share/mime/globs2" || fail "no case-insensitive glob $glob"
        done
    else
        echo "skipped: update-mime-database is not installed"
    fi

    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$usr/$desktop" || fail "desktop-file-validate refused the desktop entry"
    else
        echo "skipped: desktop-file-validate is not installed"
    fi
    if command -v appstreamcli >/dev/null; then
        appstreamcli validate --no-net "$usr/share/metainfo/$app_id.metainfo.xml" ||
            fail "appstreamcli refused the metainfo"
    else
        echo "skipped: appstreamcli is not installed"
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failed checks of the installed tree" >&2
    exit 1
fi
echo "installed tree complete"
