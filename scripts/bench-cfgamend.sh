#!/bin/bash
# Start-up time of the settings editor against a bare QDialog built with the
# same Qt: milliseconds from launch to the end of the window's first paint,
# median of N runs each (default 10), on an own Xvfb display.
#   scripts/bench-cfgamend.sh [runs]
#   CFGAMEND_BUILD_DIR=build/x scripts/bench-cfgamend.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${1:-10}
build=${CFGAMEND_BUILD_DIR:-build/native}
scripts/setup.sh
cmake --preset native -B "$build" >/dev/null
cmake --build "$build" --target cfgamend_bench_editor cfgamend_bench_bare -j2 >/dev/null
editor="$root/$build/cfgamend/cfgamend_bench_editor"
bare="$root/$build/cfgamend/cfgamend_bench_bare"

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The editor reads a full settings file, as it does in use.
printf '%s\r\n' '[Quorin_Config]' 'ChooseToolEnable=2' 'SubVersion=5' 'Language=3' 'LineNum=7' \
  '[Quorin_Debug]' 'WriteDeviceInfo=1' '[Shortcut_keys]' 'Shortcuts_en=1' '[Top_Key]' 'GroupCnt=2' \
  '[Left_Key]' 'GroupCnt=1' '[Bottom_Key]' 'GroupCnt=3' '[Right_Key]' 'GroupCnt=1' > "$work/Quorin.ini"

n=97
while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n+1)); done
Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
mkdir -m 700 "$work/runtime"
export DISPLAY=:$n QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime"

# One launch: the program prints the wall clock (ns) when its first paint event
# arrives and when that paint has finished; prints both delays in ms.
launch_ms() {
  local t0 out
  t0=$(date +%s%N)
  out=$(cd "$work" && "$1")
  set -- $out
  awk -v t0="$t0" -v a="$1" -v b="$2" 'BEGIN { printf "%.1f %.1f\n", (a - t0) / 1e6, (b - t0) / 1e6 }'
}
median() { sort -g | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.1f", m}'; }

launch_ms "$bare" >/dev/null; launch_ms "$editor" >/dev/null  # warm the caches
: > "$work/bare.txt"; : > "$work/editor.txt"
for _ in $(seq "$runs"); do
  launch_ms "$bare" >> "$work/bare.txt"
  launch_ms "$editor" >> "$work/editor.txt"
done
echo "runs: $runs each, alternating; ms from launch (median, then all runs)"
for col in 1 2; do
  [ $col = 1 ] && what="window shown (first paint event)" || what="first frame drawn (paint finished)"
  b=$(cut -d' ' -f$col "$work/bare.txt" | median)
  e=$(cut -d' ' -f$col "$work/editor.txt" | median)
  echo "$what:"
  echo "  bare QDialog  $b   [$(cut -d' ' -f$col "$work/bare.txt" | tr '\n' ' ')]"
  echo "  CfgAmend      $e   [$(cut -d' ' -f$col "$work/editor.txt" | tr '\n' ' ')]"
  awk -v e="$e" -v b="$b" 'BEGIN { printf "  ratio CfgAmend / bare: %.2f (target <= 1.30)\n", e / b }'
done
