#!/bin/sh
# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# One Ctrl-C stops the making of a page whose program never ends, and
# leaves no process behind:
#
#   check_interrupt.sh PAGE_OF MAIN_CPP WORK_DIR
#
# makes the page of MAIN_CPP with an endless loop after its pops, as the
# build does (page-of.cmake, STRICT=OFF), on a terminal of its own (script),
# types Ctrl-C there 3 s in, and then expects, within 10 s, the run to have
# stopped with a failure, no page made, and no process of it (cmake, gdb,
# the program) to be left.
set -u
page_of=$1 main_cpp=$2 work=$3

if ! command -v script > /dev/null 2>&1; then
  echo "page.interrupt: skipped: script is not installed (on Debian: apt-get install bsdutils)"
  exit 0
fi
rm -rf "$work" && mkdir -p "$work" || exit 1
last_pop=$(grep -n '^    stack\.pop_front();$' "$main_cpp" | tail -n 1 | cut -d: -f1)
if [ -z "$last_pop" ]; then
  echo "page.interrupt: $main_cpp has no line \"    stack.pop_front();\" to put the loop after" >&2
  exit 1
fi
sed "${last_pop}a\\
    for (volatile int spin = 0; spin >= 0; spin = 0) {}" "$main_cpp" > "$work/main.cpp"

# What script types is what a terminal would send: ^C is the interrupt key.
command="cmake -DSOURCE='$work/main.cpp' -DPAGE='$work/lesson.html' -DDIR='$work/dir' -DSTRICT=OFF -P '$page_of'"
start=$(date +%s)
(sleep 3; printf '\003'; while [ ! -e "$work/done" ]; do sleep 0.2; done) | script -qfec "$command" "$work/typescript" > /dev/null 2>&1 &
runner=$!
# What still runs in this folder or on its files: cmake, gdb, the program.
running() {
  for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    args=$( { tr '\0' ' ' < "$proc/cmdline"; } 2> /dev/null) || continue
    cwd=$(readlink "$proc/cwd" 2> /dev/null) || cwd=""
    case "$args $cwd" in
      *script\ -qfec* | *check_interrupt.sh*) ;;
      *"$work"*) echo "$pid $args (in $cwd)" ;;
    esac
  done
}
left=""
while :; do
  sleep 0.5
  left=$(running)
  now=$(date +%s)
  if [ -z "$left" ] && [ $((now - start)) -gt 3 ]; then
    break
  fi
  if [ $((now - start)) -gt 13 ]; then
    break
  fi
done
stopped=$(( $(date +%s) - start ))
touch "$work/done"
wait "$runner"
if [ -n "$left" ]; then
  echo "page.interrupt: 10 s after Ctrl-C, still running:" >&2
  echo "$left" >&2
  for pid in $(echo "$left" | awk '{ print $1 }'); do
    kill -KILL "$pid" 2> /dev/null
  done
  exit 1
fi
if [ -e "$work/lesson.html" ]; then
  echo "page.interrupt: a page was made although the run was stopped" >&2
  exit 1
fi
if grep -q 'COMMAND_EXIT_CODE="0"' "$work/typescript"; then
  echo "page.interrupt: the run ended with status 0, as if not stopped; it said:" >&2
  tr -d '\r' < "$work/typescript" >&2
  exit 1
fi
echo "page.interrupt: stopped by Ctrl-C within $((stopped - 3)) s, nothing left running"
