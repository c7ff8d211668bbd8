#!/bin/sh
# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT

# One Ctrl-C stops the check of an answer that never ends, and leaves no
# process behind:
#
#   check_interrupt.sh CHECK_CMAKE WORK_DIR
#
# runs check.cmake on an endless loop, with 60 s for its run, on a terminal
# of its own (script), types Ctrl-C there once the answer runs, and expects
# within 10 s the check to have stopped with a failure and no process of it
# (cmake, the answer) to be left.
set -u
check=$1 work=$2

if ! command -v script > /dev/null 2>&1; then
  echo "course.check.interrupt: skipped: script is not installed (on Debian: apt-get install bsdutils)"
  exit 0
fi
rm -rf "$work" && mkdir -p "$work" || exit 1
printf 'int main()\n{\n    for (volatile int spin = 0; spin >= 0; spin = 0) {\n    }\n}\n' > "$work/loop.cpp"

# What still runs on this folder's files: cmake, the build, the answer.
running() {
  for proc in /proc/[0-9]*; do
    args=$( { tr '\0' ' ' < "$proc/cmdline"; } 2> /dev/null) || continue
    case "$args" in
      *script\ -qfec* | *check_interrupt.sh*) ;;
      *"$work"*) echo "${proc#/proc/} $args" ;;
    esac
  done
}
# The answer itself, not the compiler that makes it.
answer_runs() {
  running | awk '{ print $2 }' | grep -qx "$work/check/build/answer"
}

# What script types is what a terminal sends: ^C is the interrupt key.
command="cmake -DEXERCISE=bottom-up -DANSWER='$work/loop.cpp' -DWORK='$work/check' -DRUN_SECONDS=60 -P '$check'"
(
  waited=0
  while ! answer_runs && [ $waited -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  touch "$work/typed"
  printf '\003'
  while [ ! -e "$work/done" ]; do sleep 0.2; done
) | script -qfec "$command" "$work/typescript" > /dev/null 2>&1 &
runner=$!

# Until the answer runs, or Ctrl-C is typed once it runs (it may stop
# between two looks); the typing side ends once "done" is there.
while ! answer_runs && [ ! -e "$work/typed" ]; do
  sleep 0.1
  if ! kill -0 "$runner" 2> /dev/null && [ ! -e "$work/typed" ]; then
    touch "$work/done"
    echo "course.check.interrupt: the check ended before its answer ran; it said:" >&2
    tr -d '\r' < "$work/typescript" >&2
    exit 1
  fi
done
start=$(date +%s)
left=$(running)
while [ -n "$left" ] && [ $(( $(date +%s) - start )) -le 10 ]; do
  sleep 0.2
  left=$(running)
done
stopped=$(( $(date +%s) - start ))
# What is left is stopped first: it may hold the terminal that script waits on.
for pid in $(echo "$left" | awk '{ print $1 }'); do
  kill -KILL "$pid" 2> /dev/null
done
touch "$work/done"
wait "$runner"
if [ -n "$left" ]; then
  echo "course.check.interrupt: 10 s after Ctrl-C, still running:" >&2
  echo "$left" >&2
  exit 1
fi
if grep -q 'COMMAND_EXIT_CODE="0"' "$work/typescript"; then
  echo "course.check.interrupt: the check ended with status 0, as if not stopped; it said:" >&2
  tr -d '\r' < "$work/typescript" >&2
  exit 1
fi
echo "course.check.interrupt: stopped by Ctrl-C within ${stopped} s, nothing left running"
