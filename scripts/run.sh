#!/bin/bash
# The main job: installs what is needed (the first run also builds the static Qt for Windows
# the editor links), builds the shipped installation folder and its installer (i686), the
# x86_64 build of the same sources with the stand-ins, and the editor's Linux build, then runs
# the demo session under Wine (scripts/demo.sh).
# Build trees: build/win32, build/win64, build/native, or ORVEX_WIN32_BUILD, ORVEX_WIN64_BUILD,
# ORVEX_NATIVE_BUILD when set.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
. scripts/lib.sh
b32=$(build_dir win32) b64=$(build_dir win64) bnat=$(build_dir native)

echo "== Building the shipped i686 installation folder and installer ($b32)"
build_preset win32
echo "Installation folder: $b32/dist"
(cd "$b32/dist" && find . -type f | sed 's|^\./|  |' | sort)
if [ -f "$b32/OrvexSetup.exe" ]; then echo "Installer: $b32/OrvexSetup.exe"; else echo "skipped: installer (makensis not found)"; fi

echo "== Building the x86_64 folder and the stand-ins for the demo ($b64)"
build_preset win64 --target demo

echo "== Building the editor's Linux build, CfgAmend (native Qt 5, $bnat)"
if build_preset native --target CfgAmend; then
  echo "Editor: $b32/dist/CfgAmend.exe (shipped), $bnat/dist/CfgAmend (Linux build)"
else
  echo "skipped: the editor's Linux build (native build failed)"
fi

scripts/demo.sh "$b64"
