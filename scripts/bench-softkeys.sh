#!/bin/bash
# Soft-key figures, under Wine with the KeyStrip.dll simulator:
#  1. from a soft-key release to the SendInput call (the 100 ms poll included), and our own
#     processing from the read that returned the release to the call;
#  2. CPU time per minute of OrvexDriver.exe with its frame connected and idle, beside a
#     program that only sleeps on the same 100 ms and 1500 ms timers (target: within 1.2).
#     CPU is read from /proc (Wine's GetProcessTimes gives 0 for other processes), for the
#     program and for this prefix's wineserver, which serves every wait and timer.
#   scripts/bench-softkeys.sh [seconds per CPU run, default 60]
#   SOFTKEY_BUILD_DIR=build/x scripts/bench-softkeys.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
build=${SOFTKEY_BUILD_DIR:-build/win64}
scripts/setup.sh
cmake --preset win64 -B "$build" >/dev/null
cmake --build "$build" -j2 --target softkey_bench_latency softkey_bench_cpu softkey_bench_sleeper >/dev/null
run="$root/cmake/wine-run.sh"
tests="$root/$build/tests"
prefix="$root/$build/wineprefix"

echo "== Release to SendInput (30 presses, real monitor, reader and clock; SendInput recorded)"
"$run" "$tests/softkey_bench_latency.exe" 30

# Unix pid of a process of this build's prefix whose command line contains $1.
pid_of() {
  local p
  for p in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$p/cmdline" | grep -qF -- "$1" || continue
    tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "WINEPREFIX=$prefix" || continue
    echo "${p#/proc/}"
    return 0
  done
  return 1
}
# CPU time used so far by all threads of a process, in ns (the scheduler's exact account;
# the tick-sampled times of /proc/PID/stat are too coarse for a mostly sleeping program).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }

# measure driver|sleeper EXE-NAME: prints "<program ms/min> <wineserver ms/min>"
measure() {
  local out bg pid srv a b s t
  out=$(mktemp)
  "$run" "$tests/softkey_bench_cpu.exe" "$1" $((seconds + 2)) >"$out" 2>&1 &
  bg=$!
  for _ in $(seq 600); do grep -q ready "$out" && break; sleep 0.1; done
  grep -q ready "$out" || { cat "$out" >&2; wait $bg || true; return 1; }
  pid=$(pid_of "$2") || { echo "no $2 process" >&2; wait $bg || true; return 1; }
  srv=$(pid_of wineserver) || { echo "no wineserver" >&2; wait $bg || true; return 1; }
  a=$(cpu_ns "$pid"); s=$(cpu_ns "$srv")
  sleep "$seconds"
  b=$(cpu_ns "$pid"); t=$(cpu_ns "$srv")
  wait $bg || true
  grep -v '^ready' "$out" >&2 || true
  rm -f "$out"
  awk -v a="$a" -v b="$b" -v s="$s" -v t="$t" -v sec="$seconds" \
    'BEGIN { printf "%.1f %.1f\n", (b - a) / 1e6 * 60 / sec, (t - s) / 1e6 * 60 / sec }'
}

echo
echo "== CPU time per minute, frame connected and idle ($seconds s each)"
read -r drv drv_srv < <(measure driver OrvexDriver.exe)
read -r slp slp_srv < <(measure sleeper softkey_bench_sleeper.exe)
printf "%-36s %10s %16s\n" "" "program" "+ wineserver"
printf "%-36s %7.1f ms %13.1f ms\n" "OrvexDriver.exe (connected, idle)" "$drv" "$(awk -v a="$drv" -v b="$drv_srv" 'BEGIN{print a+b}')"
printf "%-36s %7.1f ms %13.1f ms\n" "sleeper (100 ms + 1500 ms timers)" "$slp" "$(awk -v a="$slp" -v b="$slp_srv" 'BEGIN{print a+b}')"
awk -v d="$drv" -v ds="$drv_srv" -v s="$slp" -v ss="$slp_srv" 'BEGIN {
  r1 = (s > 0) ? d / s : 0; r2 = (s + ss > 0) ? (d + ds) / (s + ss) : 0
  printf "ratio driver / sleeper: program %.2f, with wineserver %.2f (target 1.2)\n", r1, r2 }'
