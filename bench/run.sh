#!/usr/bin/env bash
# Start-up benchmark: stack-demo as users build it, stack-demo with the shared
# C++ runtime, and the floor (one write(2) of the same 105 bytes), each built
# here with the same optimisation and hardening. Prints one table:
# user-space instructions (valgrind callgrind), median wall time of a run and
# median peak resident memory (from wait4, as /usr/bin/time -v reports it)
# over ROUNDS runs of each, alternating, and each as a ratio to the floor.
#
#   bash bench/run.sh            ROUNDS=301 by default
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_DIR:-$root/build/bench}
rounds=${ROUNDS:-301}

build() { # build DIR SOURCE [CMAKE OPTIONS...]
  local dir=$1 source=$2
  shift 2
  cmake -S "$source" -B "$out/$dir" -DBUILD_TESTING=OFF "$@" >"$out/$dir.log" 2>&1 &&
    cmake --build "$out/$dir" >>"$out/$dir.log" 2>&1 || { cat "$out/$dir.log"; exit 1; }
}
mkdir -p "$out"
build default "$root"
build shared "$root" -DSTACK_DEMO_STATIC_RUNTIME=OFF
build tools "$root/bench"

names=(floor stack-demo "stack-demo, shared runtime")
programs=("$out/tools/floor" "$out/default/stack-demo" "$out/shared/stack-demo")

for program in "${programs[@]}"; do
  cmp -s <("$program") "$root/tests/expected/report.txt" ||
    { echo "bench: $program does not write the report" >&2; exit 1; }
done

instructions=()
for program in "${programs[@]}"; do
  count=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
  instructions+=("$count")
done

mapfile -t timings < <("$out/tools/timer" "$rounds" "${programs[@]}")

echo "Machine: $(uname -m), $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
  "$(nproc) cores; $(date -u +%Y-%m-%d); $(c++ --version | head -n 1)"
echo "Wall time and memory: medians of $rounds runs of each, alternating."
echo
printf '| %-27s | %13s | %6s | %13s | %6s | %15s | %6s |\n' program instructions ratio \
  "wall time" ratio "peak memory" ratio
printf '|%s|%s|%s|%s|%s|%s|%s|\n' "-----------------------------" "--------------:" "-------:" \
  "--------------:" "-------:" "----------------:" "-------:"
read -r _ floor_us floor_kib <<<"${timings[0]}"
for i in "${!programs[@]}"; do
  read -r _ us kib <<<"${timings[$i]}"
  awk -v name="${names[$i]}" -v ir="${instructions[$i]}" -v ir0="${instructions[0]}" \
    -v us="$us" -v us0="$floor_us" -v kib="$kib" -v kib0="$floor_kib" 'BEGIN {
      printf "| %-27s | %13d | %5.2fx | %10.0f us | %5.2fx | %12d KiB | %5.2fx |\n",
        name, ir, ir / ir0, us, us / us0, kib, kib / kib0 }'
done
