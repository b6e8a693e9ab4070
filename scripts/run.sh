#!/bin/bash
# The main job: installs what is needed (the first run also builds the static Qt for Windows
# the editor links), builds the shipped installation folder and its installer (i686), the
# x86_64 build of the same sources with the stand-ins, and the editor's Linux build, then runs
# the demo session under Wine (scripts/demo.sh).
# Build trees: build/win32, build/win64, build/native, or ORVEX_WIN32_BUILD, ORVEX_WIN64_BUILD,
# ORVEX_NATIVE_BUILD when set.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
b32=${ORVEX_WIN32_BUILD:-build/win32}
b64=${ORVEX_WIN64_BUILD:-build/win64}
bnat=${ORVEX_NATIVE_BUILD:-build/native}
scripts/setup.sh

echo "== Building the shipped i686 installation folder and installer ($b32)"
cmake --preset win32 -B "$b32" >/dev/null
cmake --build "$b32" -j2
echo "Installation folder: $b32/dist"
(cd "$b32/dist" && find . -type f | sed 's|^\./|  |' | sort)
if [ -f "$b32/OrvexSetup.exe" ]; then echo "Installer: $b32/OrvexSetup.exe"; else echo "skipped: installer (makensis not found)"; fi

echo "== Building the x86_64 folder and the stand-ins for the demo ($b64)"
cmake --preset win64 -B "$b64" -DORVEX_WIN32_DIST_DIR="$root/$b32/dist" >/dev/null
cmake --build "$b64" -j2 --target demo

echo "== Building the editor's Linux build, CfgAmend (native Qt 5, $bnat)"
if cmake --preset native -B "$bnat" >/dev/null && cmake --build "$bnat" -j2 --target CfgAmend; then
  echo "Editor: $b32/dist/CfgAmend.exe (shipped), $bnat/dist/CfgAmend (Linux build)"
else
  echo "skipped: the editor's Linux build (native build failed)"
fi

scripts/demo.sh "$b64"
