#!/bin/bash
# Start-up time of the settings editor against a bare QDialog built with the same Qt:
# milliseconds from launch to the window's first paint and to the end of that paint, median
# of N runs each (default 10), alternating, on a display of the script's own.
#   scripts/bench-cfgamend.sh [runs] [native|windows|both]     (default: both)
# native:  the Linux build (build/native, or ORVEX_NATIVE_BUILD), Qt from the system;
# windows: the x86_64 Windows programs on the static Qt (build/win64, or ORVEX_WIN64_BUILD)
#          under Wine, in a prefix of the benchmark's own with a running server, so both
#          programs pay the same Wine start.
# Everything the script starts (Xvfb, the Wine server) is stopped when it ends, also on failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/lib.sh
runs=${1:-10}
which=${2:-both}
scripts/setup.sh

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -d "$work/wine" ] && "$root/cmake/wine-run.sh" --stop "$work/wine" || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The editor reads a full settings file, as it does in use.
printf '%s\r\n' '[Quorin_Config]' 'ChooseToolEnable=2' 'SubVersion=5' 'Language=3' 'LineNum=7' \
  '[Quorin_Debug]' 'WriteDeviceInfo=1' '[Shortcut_keys]' 'Shortcuts_en=1' '[Top_Key]' 'GroupCnt=2' \
  '[Left_Key]' 'GroupCnt=1' '[Bottom_Key]' 'GroupCnt=3' '[Right_Key]' 'GroupCnt=1' > "$work/Quorin.ini"

start_xvfb
xvfb_pid=$XVFB_PID
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

# One launch: the program prints the wall clock (ns) when its first paint event arrives and
# when that paint has finished; prints both delays in ms.
launch_ms() {
  local t0 out
  t0=$(date +%s%N)
  out=$(cd "$work" && "$@" | tr -d '\r')
  set -- $out
  awk -v t0="$t0" -v a="$1" -v b="$2" 'BEGIN { printf "%.1f %.1f\n", (a - t0) / 1e6, (b - t0) / 1e6 }'
}
median() { sort -g | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.1f", m}'; }

# measure TITLE TARGET EDITOR-COMMAND -- BARE-COMMAND
measure() {
  local title=$1 target=$2; shift 2
  local editor=() bare=()
  while [ "$1" != "--" ]; do editor+=("$1"); shift; done; shift
  bare=("$@")
  launch_ms "${bare[@]}" >/dev/null; launch_ms "${editor[@]}" >/dev/null  # warm the caches
  : > "$work/bare.txt"; : > "$work/editor.txt"
  for _ in $(seq "$runs"); do
    launch_ms "${bare[@]}" >> "$work/bare.txt"
    launch_ms "${editor[@]}" >> "$work/editor.txt"
  done
  echo "== $title: $runs runs each, alternating; ms from launch (median, then all runs)"
  for col in 1 2; do
    [ $col = 1 ] && what="window shown (first paint event)" || what="first frame drawn (paint finished)"
    b=$(cut -d' ' -f$col "$work/bare.txt" | median)
    e=$(cut -d' ' -f$col "$work/editor.txt" | median)
    echo "$what:"
    echo "  bare QDialog  $b   [$(cut -d' ' -f$col "$work/bare.txt" | tr '\n' ' ')]"
    echo "  CfgAmend      $e   [$(cut -d' ' -f$col "$work/editor.txt" | tr '\n' ' ')]"
    awk -v e="$e" -v b="$b" -v t="$target" 'BEGIN { printf "  ratio CfgAmend / bare: %.2f (target <= %s)\n", e / b, t }'
  done
}

if [ "$which" = native ] || [ "$which" = both ]; then
  build=$(build_dir native)
  build_preset native --target cfgamend_bench_editor cfgamend_bench_bare >/dev/null
  QT_QPA_PLATFORM=xcb measure "native Linux build ($build)" 1.30 \
    "$build/cfgamend/cfgamend_bench_editor" -- "$build/cfgamend/cfgamend_bench_bare"
fi

if [ "$which" = windows ] || [ "$which" = both ]; then
  build=$(build_dir win64)
  build_preset win64 --target cfgamend_bench_editor cfgamend_bench_bare >/dev/null
  # A prefix of the benchmark's own; the first run creates it and starts its server.
  mkdir -p "$work/wine"
  export ORVEX_BUILD_DIR=$work/wine ORVEX_WINE_GRAPHICS=x11
  "$root/cmake/wine-run.sh" "$build/tests/cfgamend_bench_bare.exe" >/dev/null
  measure "Windows x86_64 build under Wine ($build)" 1.15 \
    "$root/cmake/wine-run.sh" "$build/tests/cfgamend_bench_editor.exe" -- \
    "$root/cmake/wine-run.sh" "$build/tests/cfgamend_bench_bare.exe"
fi
