#!/usr/bin/env bash
# Builds the fuzz targets in build-fuzz with clang, then runs each for the
# given number of seconds, one after the other, each as one process (one
# core), from a copy of its seeds. Prints per target the executions, the
# size of the corpus it grew and what it found (crash, leak, timeout or
# out-of-memory inputs, kept in the results folder it names).
#
#   fuzz/run-all.sh [--no-build] [SECONDS [TARGET...]]
#
# SECONDS defaults to 60; without TARGETs every target runs. --no-build
# uses build-fuzz as it is. The exit status is 1 when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."

build=1
if [ "${1:-}" = "--no-build" ]; then
    build=0
    shift
fi
seconds=${1:-60}
[ $# -gt 0 ] && shift

declare -A seeds=(
    [landmark_reader_fuzz]=tests/core/io/seeds/landmark
    [matrix_reader_fuzz]=tests/core/io/seeds/matrix
    [table_reader_fuzz]=tests/core/io/seeds/table
    [morphologika_reader_fuzz]=tests/core/io/seeds/morphologika
    [markups_reader_fuzz]=tests/core/io/seeds/markups
    [settings_reader_fuzz]=tests/core/base/seeds/ini
    [command_line_fuzz]=tests/cli/seeds
    [rtf_reader_fuzz]=tests/gui/seeds/rtf
)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(landmark_reader_fuzz matrix_reader_fuzz table_reader_fuzz morphologika_reader_fuzz markups_reader_fuzz
             settings_reader_fuzz command_line_fuzz rtf_reader_fuzz)
fi
for t in "${targets[@]}"; do
    [ -n "${seeds[$t]:-}" ] || { echo "unknown target: $t" >&2; exit 2; }
done

if [ $build -eq 1 ]; then
    bash scripts/install-deps.sh --fuzz
    if [ ! -f build-fuzz/build.ninja ]; then
        CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DOVALIS_BUILD_TESTS=OFF -DOVALIS_BUILD_FUZZ=ON >/dev/null
    fi
    cmake --build build-fuzz --target "${targets[@]}"
fi

results=$(mktemp -d "${TMPDIR:-/tmp}/ovalis-fuzz.XXXXXX")
export QT_QPA_PLATFORM=offscreen
status=0
summary=()
for t in "${targets[@]}"; do
    corpus=$results/$t/corpus
    found=$results/$t/found
    mkdir -p "$corpus" "$found"
    cp "${seeds[$t]}"/* "$corpus"/
    echo "== $t: $seconds s from $(ls "$corpus" | wc -l) seeds" >&2
    # A finding ends the run early; its input lands in $found.
    "build-fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$found/" "$corpus" >"$results/$t/log" 2>&1 || true
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$results/$t/log" | tail -1)
    # A run that ended on a finding may not print its statistics.
    [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$results/$t/log" | tail -1)
    files=$(find "$corpus" -type f | wc -l)
    bytes=$(du -sb "$corpus" | cut -f1)
    findings=$(ls "$found")
    [ -z "$findings" ] || status=1
    summary+=("$(printf '%-22s %12s %8s %10s  %s' "$t" "${runs:-?}" "$files" "$bytes" "${findings:-none}")")
done

printf '%-22s %12s %8s %10s  %s\n' target executions files bytes found
printf '%s\n' "${summary[@]}"
echo "logs, corpora and findings: $results"
exit $status
