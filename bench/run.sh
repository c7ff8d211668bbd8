#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
# Start-up benchmark: stack-demo as users build it, stack-demo with the shared
# C++ runtime, and the floor (one write(2) of the same 105 bytes), each built
# here with the same optimisation and hardening. Prints one table:
# user-space instructions (perf stat where the kernel counts them, otherwise
# valgrind callgrind), median wall time of a run and median peak resident
# memory (from wait4, as /usr/bin/time -v reports it) over ROUNDS runs of
# each, alternating, and each as a ratio to the floor.
#
#   bash bench/run.sh            ROUNDS=301 by default, builds in BENCH_DIR
#                                (build/bench by default)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_DIR:-$root/build/bench}
rounds=${ROUNDS:-301}

build() { # build DIR [CMAKE OPTIONS...]
  local dir=$1
  shift
  cmake -S "$root" -B "$out/$dir" -DBUILD_TESTING=OFF "$@" >"$out/$dir.log" 2>&1 &&
    cmake --build "$out/$dir" >>"$out/$dir.log" 2>&1 || { cat "$out/$dir.log"; exit 1; }
}
mkdir -p "$out"
build default -DSTACK_DEMO_BUILD_BENCH=ON
build shared -DSTACK_DEMO_STATIC_RUNTIME=OFF

names=(floor stack-demo "stack-demo, shared runtime")
programs=("$out/default/bench/floor" "$out/default/stack-demo" "$out/shared/stack-demo")

for program in "${programs[@]}"; do
  cmp -s <("$program") "$root/tests/expected/report.txt" ||
    { echo "bench: $program does not write the report" >&2; exit 1; }
done

# User-space instructions of one run of a program, by the chosen counter.
perf_count() {
  perf stat -x, -e instructions:u -- "$1" 2>&1 >/dev/null |
    awk -F, '$1 ~ /^[0-9]+$/ && $3 ~ /^instructions:u/ { print $1 }'
}
callgrind_count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
# perf is much faster than callgrind, but some kernels and virtual machines do not count
# instructions:u; then perf prints "<not supported>" where the number goes.
if command -v perf >/dev/null && [[ -n $(perf_count true) ]]; then
  counter=perf_count counted_by="perf stat"
else
  counter=callgrind_count counted_by="valgrind callgrind"
fi
instructions=()
for program in "${programs[@]}"; do
  count=$($counter "$program")
  [[ -n $count ]] || { echo "bench: $counted_by did not count $program" >&2; exit 1; }
  instructions+=("$count")
done

mapfile -t timings < <("$out/default/bench/timer" "$rounds" "${programs[@]}")
((${#timings[@]} == ${#programs[@]})) || { echo "bench: the timer failed" >&2; exit 1; }

echo "Machine: $(uname -m), $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
  "$(nproc) cores; $(date -u +%Y-%m-%d); $(c++ --version | head -n 1)"
echo "Instructions: user-space, counted by $counted_by."
echo "Wall time and memory: medians of $rounds runs of each, alternating."
echo
printf '| %-27s | %13s | %6s | %13s | %6s | %15s | %6s |\n' program instructions ratio \
  "wall time" ratio "peak memory" ratio
printf '|%s|%s|%s|%s|%s|%s|%s|\n' "-----------------------------" "--------------:" "-------:" \
  "--------------:" "-------:" "----------------:" "-------:"
read -r floor_us floor_kib <<<"${timings[0]}"
for i in "${!programs[@]}"; do
  read -r us kib <<<"${timings[$i]}"
  awk -v name="${names[$i]}" -v ir="${instructions[$i]}" -v ir0="${instructions[0]}" \
    -v us="$us" -v us0="$floor_us" -v kib="$kib" -v kib0="$floor_kib" 'BEGIN {
      printf "| %-27s | %13d | %5.2fx | %10.0f us | %5.2fx | %12d KiB | %5.2fx |\n",
        name, ir, ir / ir0, us, us / us0, kib, kib / kib0 }'
done
