#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
# What the lesson pages cost a user's build. Copies the source (without its
# build folders), then times, from a fresh build folder each, a plain
# Makefiles build (`cmake -S . -B b -G "Unix Makefiles"`, then
# `cmake --build b`), without -j and with -j2, with the pages and with
# -DSTACK_DEMO_LESSON_PAGE=OFF, and with `for(;;){}` at the start of main,
# which no page's trace can finish. Prints one table of seconds and the
# ratio of each build with the pages to the one without (goal: at most 3).
#
#   bash bench/pages.sh [SOURCE_DIR]
#     SOURCE_DIR   the source to measure (this checkout by default)
#     BENCH_DIR    where to build (build/bench-pages by default)
#     LOOP=on      also the endless main (off: the plain builds only)
set -euo pipefail
export PATH
root=$(cd "$(dirname "$0")/.." && pwd)
source_dir=$(cd "${1:-$root}" && pwd)
out=${BENCH_DIR:-$root/build/bench-pages}
loop=${LOOP:-on}
# The build's own parallel level is what each row sets; the caller's is not.
unset CMAKE_BUILD_PARALLEL_LEVEL MAKEFLAGS MFLAGS MAKELEVEL VERBOSE

rm -rf "$out"
mkdir -p "$out"
copy() { # copy NAME: the source as SOURCE_DIR has it, in $out/NAME
  mkdir -p "$out/$1"
  tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$out/$1" -xf -
}
copy plain
copy loop
# The endless loop, as the first statement of main, on the line of its
# brace: no line moves, so the README's changes still apply, and each
# change's page loops too.
sed -i '/^int main()/,/^{$/ s/^{$/{ for (;;) {}/' "$out/loop/main.cpp"
grep -q 'for (;;) {}' "$out/loop/main.cpp" || { echo "bench: no main() in main.cpp" >&2; exit 1; }

# seconds COMMAND...: the wall time of COMMAND, which must succeed.
seconds() {
  local started ended
  started=$(date +%s.%N)
  "$@" >> "$out/log" 2>&1 || { echo "bench: failed: $* (see $out/log)" >&2; exit 1; }
  ended=$(date +%s.%N)
  awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.1f", b - a }'
}
# row SOURCE JOBS PAGES: configure and build seconds, from a fresh folder.
# With the pages, as a user's plain build has them (the option at its
# default: a page that cannot be made is left out, and the build goes on).
row() {
  local dir="$out/b-$1-$2-$3" jobs=() option=()
  [[ $2 == 1 ]] || jobs=(-j "$2")
  [[ $3 == ON ]] || option=(-DSTACK_DEMO_LESSON_PAGE=OFF)
  local configure build
  configure=$(seconds cmake -S "$out/$1" -B "$dir" -G "Unix Makefiles" "${option[@]}")
  build=$(seconds cmake --build "$dir" "${jobs[@]}")
  echo "$configure $build"
}

printf '| %-22s | %-4s | %9s | %7s | %14s |\n' main.cpp -j configure build "pages/no pages"
printf '|%s|%s|%s|%s|%s|\n' ------------------------ ------ ----------: --------: ---------------:
sources=(plain)
[[ $loop == off ]] || sources+=(loop)
for source in "${sources[@]}"; do
  for jobs in 1 2; do
    read -r _ without < <(row "$source" "$jobs" OFF)
    read -r configure with < <(row "$source" "$jobs" ON)
    label="as it is, pages"
    [[ $source == plain ]] || label="for(;;){} first, pages"
    flag="none"; [[ $jobs == 1 ]] || flag="-j$jobs"
    ratio=$(awk -v a="$with" -v b="$without" 'BEGIN { printf "%.1fx", a / (b > 0 ? b : 0.1) }')
    printf '| %-22s | %-4s | %9s | %7s | %14s |\n' "$label" "$flag" "$configure" "$with" "$ratio"
    printf '| %-22s | %-4s | %9s | %7s | %14s |\n' "  without pages" "$flag" "" "$without" ""
  done
done
echo "(seconds of wall time; goal: a build with the pages at most 3x one without)"
