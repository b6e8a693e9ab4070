#!/bin/bash
# Start-up figures of OrvexDriver beside a minimal tray program, both under the same Wine
# (the null-driver prefix of the x86_64 test build, where a fake tray sees each icon added):
#   - time from process start to the tray icon's NIM_ADD (median of N runs)
#   - private memory after start-up, the driver with its language file and three pictures
# Usage: scripts/bench-driver-startup.sh [runs, 30 by default]   (ORVEX_WIN64_BUILD overrides build/win64)
# Targets: start-up within 1.3 times the minimal program's (median of 30 runs, the default);
# memory no more than 4 MiB above it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-30}
. "$root/scripts/lib.sh"
"$root/scripts/setup.sh"
build=$(build_dir win64)
build_preset win64 --target bench_startup >/dev/null
servers_stopped_at_exit "$build"  # what this run starts is stopped when it ends
# Measure the programs as they ship: without debug information (the test build keeps it).
bench=$build/tests/bench
mkdir -p "$bench"
x86_64-w64-mingw32-strip -o "$bench/OrvexDriver.exe" "$build/dist/OrvexDriver.exe"
x86_64-w64-mingw32-strip -o "$bench/min_tray.exe" "$build/tests/min_tray.exe"
ORVEX_WINE_GRAPHICS=null "$root/cmake/wine-run.sh" "$build/tests/bench_startup.exe" "$runs" 3 \
  "$(winpath "$bench/OrvexDriver.exe")" "$(winpath "$bench/min_tray.exe")"
