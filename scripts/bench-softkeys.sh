#!/bin/bash
# Soft-key figures, under Wine with the KeyStrip.dll simulator:
#  1. from a soft-key release to the SendInput call (the 100 ms poll included), and our own
#     processing from the read that returned the release to the call;
#  2. CPU time per minute of OrvexDriver.exe with its frame connected and idle, beside the
#     baseline, a program that does only the work a connected, idle frame demands (the same
#     timers; a ReadKeyStripInfo through the same simulator every 100 ms; every 1.5 s the
#     open, the same broadcast, the two SetDeviceState calls and the tray modify), and beside
#     a program that only sleeps on the 100 ms and 1500 ms timers. Target: the driver within
#     1.1 times the baseline, the wineserver's time counted.
#     CPU is read from /proc (Wine's GetProcessTimes gives 0 for other processes), for the
#     program and for this prefix's wineserver, which serves every wait and timer.
#   scripts/bench-softkeys.sh [seconds per CPU run, default 60] [runs, default 3]
#   ORVEX_WIN64_BUILD=build/x scripts/bench-softkeys.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
runs=${2:-3}
. scripts/lib.sh
scripts/setup.sh
build=$(build_dir win64)
build_preset win64 --target softkey_bench_latency softkey_bench_cpu softkey_bench_sleeper \
  softkey_bench_baseline >/dev/null
servers_stopped_at_exit "$build"  # what this run starts is stopped when it ends
run="$root/cmake/wine-run.sh"
tests="$build/tests"
prefix="$build/wineprefix"

echo "== Release to SendInput (30 presses, real monitor, reader and clock; SendInput recorded)"
"$run" "$tests/softkey_bench_latency.exe" 30

# CPU time used so far by all threads of a process, in ns (the scheduler's exact account;
# the tick-sampled times of /proc/PID/stat are too coarse for a mostly sleeping program).
# A process that has ended reads as empty, and its run fails below.
cpu_ns() { { cat /proc/"$1"/task/*/schedstat 2>/dev/null || true; } | awk '{ s += $1 } END { printf "%.0f\n", s }'; }

# measure driver|sleeper EXE-NAME: prints "<program ms/min> <wineserver ms/min>"
measure() {
  local out stopfile bg pid srv a b s t
  out=$(mktemp)
  stopfile=$(mktemp -u)
  # Runs until the stop file exists (or for long enough on a busy machine).
  "$run" "$tests/softkey_bench_cpu.exe" "$1" $((seconds + 120)) "$(winpath "$stopfile")" >"$out" 2>&1 &
  bg=$!
  wait_for 60 grep -q ready "$out" || { cat "$out" >&2; touch "$stopfile"; wait $bg || true; rm -f "$stopfile"; return 1; }
  pid=$(prefix_pid "$prefix" "$2") || { echo "no $2 process" >&2; touch "$stopfile"; wait $bg || true; rm -f "$stopfile"; return 1; }
  srv=$(prefix_pid "$prefix" wineserver) || { echo "no wineserver" >&2; touch "$stopfile"; wait $bg || true; rm -f "$stopfile"; return 1; }
  a=$(cpu_ns "$pid"); s=$(cpu_ns "$srv")
  sleep "$seconds"
  b=$(cpu_ns "$pid"); t=$(cpu_ns "$srv")
  touch "$stopfile"
  wait $bg || true
  rm -f "$stopfile"
  [ "$b" -gt "$a" ] || { echo "$2 ended during the measurement" >&2; rm -f "$out"; return 1; }
  grep -v '^ready' "$out" >&2 || true
  rm -f "$out"
  awk -v a="$a" -v b="$b" -v s="$s" -v t="$t" -v sec="$seconds" \
    'BEGIN { printf "%.1f %.1f\n", (b - a) / 1e6 * 60 / sec, (t - s) / 1e6 * 60 / sec }'
}

echo
echo "== CPU time per minute, frame connected and idle ($seconds s each, $runs runs)"
printf "%-5s %-36s %10s %16s\n" "" "" "program" "+ wineserver"
for n in $(seq "$runs"); do
  read -r drv drv_srv < <(measure driver OrvexDriver.exe)
  read -r bas bas_srv < <(measure baseline softkey_bench_baseline.exe)
  read -r slp slp_srv < <(measure sleeper softkey_bench_sleeper.exe)
  for row in "OrvexDriver.exe (connected, idle):$drv:$drv_srv" \
             "baseline (the work demanded):$bas:$bas_srv" \
             "sleeper (the timers only):$slp:$slp_srv"; do
    IFS=: read -r name p s <<<"$row"
    printf "%-5s %-36s %7.1f ms %13.1f ms\n" "#$n" "$name" "$p" "$(awk -v a="$p" -v b="$s" 'BEGIN{print a+b}')"
  done
  awk -v d="$drv" -v ds="$drv_srv" -v b="$bas" -v bs="$bas_srv" -v s="$slp" -v ss="$slp_srv" 'BEGIN {
    r1 = (b + bs > 0) ? (d + ds) / (b + bs) : 0; r2 = (b > 0) ? d / b : 0
    r3 = (s + ss > 0) ? (d + ds) / (s + ss) : 0
    printf "      ratio driver / baseline: %.2f with wineserver (target 1.1), program alone %.2f; driver / sleeper %.2f\n", r1, r2, r3 }'
done
