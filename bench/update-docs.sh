#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
# update-docs against the suite's own run of the same pages, in one run:
# the readme.* and output.* tests under ctest, then update-docs on copies of
# README.md and OUTPUT.md (so that nothing in the tree is rewritten), both
# JOBS at a time, ROUNDS times each, alternating; prints each time and the
# ratio.
#
#   bash bench/update-docs.sh
#     BUILD_DIR=build/default  a build made by the README's test command
#     JOBS=4                   cases at once, for both
#     ROUNDS=3
set -euo pipefail
export PATH
cd "$(dirname "$0")/.."
source_dir=$PWD
build=${BUILD_DIR:-build/default}
jobs=${JOBS:-4}
rounds=${ROUNDS:-3}
if [ ! -x "$build/stack-demo" ] || [ ! -f "$build/tests/report.txt" ]; then
    echo "bench/update-docs.sh: no build in $build (run cmake --workflow --preset default)" >&2
    exit 1
fi
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp README.md OUTPUT.md "$work/"

seconds() { # the wall time of a command, in seconds, as %.2f
    local start end
    start=$(date +%s.%N)
    "$@" > "$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }'
}
printf '%-6s %12s %12s %7s\n' round "suite (s)" "update (s)" ratio
for round in $(seq 1 "$rounds"); do
    suite=$(seconds ctest --test-dir "$build" -R '^(readme|output)\.' -j "$jobs")
    update=$(seconds python3 -B tools/docs.py update "$work/README.md" "$work/OUTPUT.md" \
        --main "$source_dir/main.cpp" --program "$build/stack-demo" \
        --report "$build/tests/report.txt" --work "$work/update-docs" --jobs "$jobs")
    printf '%-6s %12s %12s %6.2fx\n' "$round" "$suite" "$update" \
        "$(awk -v u="$update" -v s="$suite" 'BEGIN { print u / s }')"
done
echo "JOBS=$jobs; the suite's run also holds readme.build, which update-docs does not run"
