#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The stack-demo authors
# SPDX-License-Identifier: MIT
# Start-up benchmark. Builds stack-demo four ways (the default build, with
# the shared C++ runtime; the fast start of the project's .deb, with the C++
# runtime linked in and packed relocations; STACK_DEMO_STATIC=ON, the release
# archives' build; and, where clang++ has it, LLVM's libc++) and three floors that write the same report: floor.c as
# the default build and as the static one build it, and on x86_64 Linux a
# program with no C library that makes only the write and exit system calls.
# Prints one table: user-space instructions, wall time and the program's own
# peak resident memory, each also as a ratio to the dynamic floor, then the
# counting method's bias and the goals for the static build.
#
# Every program runs with an empty environment (glibc's start-up reads each
# variable, so the caller's would change the figures) and writes to
# /dev/null. bench/timer.c runs and measures them; see there.
#
#   bash bench/run.sh
#     ROUNDS=1001   rounds in each batch of the timing pass
#     BATCHES=3     batches; the table shows their spread
#     NATIVE=goals  which programs the timer also counts one instruction at a
#                   time when perf cannot count (x86_64 only, about 0.1 ms an
#                   instruction; all such counts run at once): goals (the
#                   floors and the two builds the goals compare, the fast
#                   start and the static one, some 20 s), all (some 3
#                   minutes, for the shared runtime) or none
#     BENCH_DIR     where to build (build/bench by default)
set -euo pipefail
# Started with no environment at all (env -i), bash has a PATH of its own
# that it does not pass on; cmake and the compilers need it.
export PATH

root=$(cd "$(dirname "$0")/.." && pwd)
out=${BENCH_DIR:-$root/build/bench}
rounds=${ROUNDS:-1001}
batches=${BATCHES:-3}
native=${NATIVE:-goals}
peak_runs=101
case $native in goals | all | none) ;; *) echo "bench: NATIVE is goals, all or none" >&2; exit 2 ;; esac

# ---- Builds ----
# build DIR TARGETS [CMAKE OPTIONS...], each from a fresh cache, so that
# options from an earlier run never linger.
build() {
  local dir=$1 targets=$2
  shift 2
  # shellcheck disable=SC2086 # TARGETS is a list of words
  { cmake --fresh -S "$root" -B "$out/$dir" -DBUILD_TESTING=OFF "$@" &&
    cmake --build "$out/$dir" --target $targets; } >"$out/$dir.log" 2>&1 ||
    { cat "$out/$dir.log" >&2; echo "bench: the $dir build failed" >&2; return 1; }
}
mkdir -p "$out"
# The first clang++ that builds with libc++: Debian 12's libc++ is of one
# version, and clang 14 cannot read libc++ 19's headers.
libcxx=no
for libcxx_compiler in clang++-19 clang++; do
  if command -v "$libcxx_compiler" >/dev/null &&
    printf '#include <string>\nint main() { return static_cast<int>(std::string().size()); }\n' |
    "$libcxx_compiler" -stdlib=libc++ -x c++ - -o "$out/libcxx-probe" 2>/dev/null; then
    libcxx=yes
    break
  fi
done
jobs=()
build default "stack-demo floor timer $(
  [[ $(uname -sm) == "Linux x86_64" ]] && echo floor-nolibc)" -DSTACK_DEMO_BUILD_BENCH=ON & jobs+=($!)
build static "stack-demo floor" -DSTACK_DEMO_STATIC=ON -DSTACK_DEMO_PACK_RELOCS=ON -DSTACK_DEMO_BUILD_BENCH=ON & jobs+=($!)
build fast stack-demo -DSTACK_DEMO_STATIC_RUNTIME=ON -DSTACK_DEMO_PACK_RELOCS=ON & jobs+=($!)
if [[ $libcxx == yes ]]; then
  build libcxx stack-demo -DCMAKE_CXX_COMPILER="$libcxx_compiler" -DCMAKE_CXX_FLAGS=-stdlib=libc++ \
    -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++ & jobs+=($!)
fi
for job in "${jobs[@]}"; do wait "$job" || exit 1; done

# ---- Programs ----
# The dynamic floor is the reference of every ratio.
names=() programs=()
add() { names+=("$1") programs+=("$2"); }
[[ -x $out/default/bench/floor-nolibc ]] && add "floor, no C library" "$out/default/bench/floor-nolibc"
add "floor, static" "$out/static/bench/floor"
reference=${#programs[@]}
add floor "$out/default/bench/floor"
add "stack-demo, shared runtime" "$out/default/stack-demo"
fast=${#programs[@]}
add "stack-demo, fast start" "$out/fast/stack-demo"
static=${#programs[@]}
add "stack-demo, STACK_DEMO_STATIC" "$out/static/stack-demo"
[[ $libcxx == yes ]] && add "stack-demo, libc++" "$out/libcxx/stack-demo"

for program in "${programs[@]}"; do
  env -i "$program" | cmp -s - "$root/tests/expected/report.txt" ||
    { echo "bench: $program does not write the report" >&2; exit 1; }
done
for program in "$out/static/bench/floor" "$out/static/stack-demo"; do
  ! readelf -lW "$program" | grep -q INTERP ||
    { echo "bench: $program from STACK_DEMO_STATIC=ON is not static" >&2; exit 1; }
done
timer=$out/default/bench/timer

# ---- Instructions ----
# Each counter runs the program with an empty environment, as the timer does.
counts=$out/counts
rm -rf "$counts" && mkdir -p "$counts"
perf_count() {
  env -i "$perf" stat -x, -e instructions:u -- "$1" 2>&1 >/dev/null |
    awk -F, '$1 ~ /^[0-9]+$/ && $3 ~ /^instructions:u/ { print $1 }'
}
callgrind_count() {
  env -i "$valgrind" --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
# perf needs a hardware counter; some kernels and hypervisors have none, and
# perf prints "<not supported>" where the number goes.
perf=$(command -v perf || true)
if [[ -n $perf && -n $(perf_count /bin/true) ]]; then
  counter=perf
else
  counter=callgrind
  valgrind=$(command -v valgrind) || { echo "bench: perf cannot count here; needs valgrind" >&2; exit 1; }
  [[ $(uname -sm) == "Linux x86_64" ]] || native=none
fi
# All counts at once: they do not depend on the machine's load.
for i in "${!programs[@]}"; do
  "${counter}_count" "${programs[$i]}" >"$counts/$i" &
  if [[ $counter == callgrind && ($native == all || ($native == goals &&
    (i -le reference || i -eq fast || i -eq static))) ]]; then
    "$timer" count "${programs[$i]}" >"$counts/native.$i" &
  fi
done
wait
instructions=() native_counts=()
for i in "${!programs[@]}"; do
  read -r count <"$counts/$i" || true
  [[ -n ${count:-} ]] || { echo "bench: $counter did not count ${programs[$i]}" >&2; exit 1; }
  instructions+=("$count")
  if [[ -f $counts/native.$i ]]; then
    read -r count cpuid syscall <"$counts/native.$i" || true
    [[ -n ${syscall:-} ]] || { echo "bench: the timer did not count ${programs[$i]}" >&2; exit 1; }
    native_counts+=("$count $cpuid $syscall")
  else
    native_counts+=("")
  fi
done
# With every program counted natively, the table shows those counts.
counted_by="valgrind callgrind (perf stat cannot count instructions:u here)"
table_counts=("${instructions[@]}")
if [[ $counter == perf ]]; then
  counted_by="perf stat, instructions:u"
elif [[ $native == all ]]; then
  counted_by="the timer, one step at a time (perf stat cannot count instructions:u here)"
  table_counts=()
  for entry in "${native_counts[@]}"; do table_counts+=("${entry%% *}"); done
fi

# ---- Time and memory ----
mapfile -t timings < <("$timer" time "$rounds" "$batches" "${programs[@]}")
((${#timings[@]} == ${#programs[@]})) || { echo "bench: the timer failed" >&2; exit 1; }
mapfile -t peaks < <("$timer" peak "$peak_runs" "${programs[@]}")
((${#peaks[@]} == ${#programs[@]})) || { echo "bench: the timer failed" >&2; exit 1; }

# ---- Report ----
echo "Machine: $(uname -m), $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
  "$(nproc) cores; $(date -u +%Y-%m-%d); $(c++ --version | head -n 1)"
[[ $libcxx == yes ]] && echo "libc++ build: $("$libcxx_compiler" --version | head -n 1)"
echo "Each program runs with an empty environment and writes to /dev/null."
echo "Instructions: user-space, counted by $counted_by."
echo "Wall time: median of $batches batches of $rounds runs of each, alternating; [range] is" \
  "that of the batches' medians, and of the ratios batch by batch."
echo "Peak memory: the program's own VmHWM at its exit, median of $peak_runs runs."
echo
{
  for i in "${!programs[@]}"; do
    printf '%s\t%s\t%s\t%s\t%s\n' "${names[$i]}" "${table_counts[$i]}" "${timings[$i]}" \
      "${peaks[$i]}" "${native_counts[$i]%% *}"
  done
} | awk -F '\t' -v reference="$reference" -v fast_build="$fast" -v static_build="$static" '
  function range(low, high, unit, format) {
    return sprintf("[" format "-" format "]" unit, low, high)
  }
  # The median of the values in a[1..n].
  function median(a, n,    x, y, swap) {
    for (x = 2; x <= n; ++x)
      for (y = x; y > 1 && a[y - 1] > a[y]; --y) { swap = a[y]; a[y] = a[y - 1]; a[y - 1] = swap }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  # Ratios of program P to program Q, batch by batch: median in m, range in lo and hi.
  function ratios(p, q,    b, r) {
    lo = hi = ""
    for (b = 1; b <= batches; ++b) {
      r[b] = batch[p, b] / batch[q, b]
      if (lo == "" || r[b] < lo) lo = r[b]
      if (hi == "" || r[b] > hi) hi = r[b]
    }
    m = median(r, batches)
  }
  {
    name[NR - 1] = $1; ir[NR - 1] = $2; kib[NR - 1] = $4; native[NR - 1] = $5
    batches = split($3, times, " ") - 1
    us[NR - 1] = times[1]
    for (k = 1; k <= batches; ++k) batch[NR - 1, k] = times[k + 1]
  }
  END {
    printf "| %-29s | %12s | %6s | %9s | %11s | %6s | %11s | %11s | %6s |\n", "program",
      "instructions", "ratio", "wall time", "batches", "ratio", "batches", "peak memory", "ratio"
    printf "|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", "-------------------------------", "-------------:",
      "-------:", "----------:", "------------:", "-------:", "------------:", "------------:",
      "-------:"
    for (row = 0; row < NR; ++row) {
      tlo = thi = ""
      for (k = 1; k <= batches; ++k) {
        if (tlo == "" || batch[row, k] < tlo) tlo = batch[row, k]
        if (thi == "" || batch[row, k] > thi) thi = batch[row, k]
      }
      ratios(row, reference)
      printf("| %-29s | %12d | %5.2fx | %6.0f us | %11s | %5.2fx | %11s | %7d KiB | %5.2fx |\n",
        name[row], ir[row], ir[row] / ir[reference], us[row], range(tlo, thi, "", "%.0f"), m,
        range(lo, hi, "", "%.2f"), kib[row], kib[row] / kib[reference])
    }
    print ""
    print "Goals for STACK_DEMO_STATIC=ON:"
    if (native[static_build] != "" && native[fast_build] != "")
      goal("instructions (native), against the fast start",
        native[static_build] / native[fast_build], "", "", 0.5)
    else
      goal("instructions, against the fast start", ir[static_build] / ir[fast_build], "", "", 0.5)
    ratios(static_build, reference)
    goal("wall time, against the floor", m, lo, hi, 1.1)
    ratios(static_build, reference - 1)
    goal("wall time, against the static floor", m, lo, hi, 1.3)
  }
  function goal(what, value, low, high, limit,    verdict) {
    verdict = value > limit ? "NOT MET" : \
      high != "" && high > limit ? "met, not in every batch" : "met"
    printf("  %-44s %5.2fx %-13s at most %.2fx: %s\n", what ":", value,
      low == "" ? "" : range(low, high, "", "%.2f"), limit, verdict)
  }'

if [[ $counter == callgrind ]]; then
  echo
  echo "Bias of callgrind's counts: valgrind loads its own library into dynamic programs and"
  echo "reports a CPU of its own, so glibc takes other paths; callgrind also leaves out the first"
  echo "instructions a program runs. Against the timer's native count:"
  have=no
  for i in "${!programs[@]}"; do
    [[ -n ${native_counts[$i]} ]] || continue
    if [[ $have == no ]]; then
      printf '| %-29s | %12s | %12s | %10s | %5s | %7s |\n' program callgrind native overcount \
        CPUID SYSCALL
      printf '|%s|%s|%s|%s|%s|%s|\n' "-------------------------------" "-------------:" \
        "-------------:" "-----------:" "------:" "--------:"
      have=yes
    fi
    read -r count cpuid syscall <<<"${native_counts[$i]}"
    awk -v name="${names[$i]}" -v c="${instructions[$i]}" -v n="$count" -v cpuid="$cpuid" \
      -v syscall="$syscall" 'BEGIN {
        printf "| %-29s | %12d | %12d | %+9.1f%% | %5d | %7d |\n", name, c, n,
          100 * (c - n) / n, cpuid, syscall }'
  done
  [[ $have == yes ]] ||
    echo "  not measured (NATIVE=none, or the timer cannot step programs on this machine)"
fi
