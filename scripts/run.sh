#!/bin/bash
# The main job: installs what is needed, builds the shipped installation folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32
echo "Installation folder: $(pwd)/build/win32/dist"
ls -l build/win32/dist
