#!/bin/bash
# Makes the shipped installers of the i686 build from its installation folder:
#   make_packages.sh DIST_DIR HELPER_EXE ICON VERSION OUT_DIR
# writes OUT_DIR/OrvexSetup.exe (NSIS, nsis/build_nsis.sh) and OUT_DIR/OrvexSetup.msi (Windows
# Installer, msi/build_msi.sh). With ORVEX_SIGN_CERT set (see scripts/sign.sh), every program and
# library of the installation folder and the setup helper are signed first, so both installers
# carry signed files; each build script then signs its installer.
set -euo pipefail
dist=$1 helper=$2 icon=$3 version=$4 out=$5
here=$(cd "$(dirname "$0")" && pwd)

if [ -n "${ORVEX_SIGN_CERT:-}" ]; then
  mapfile -t pe < <(find "$dist" -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort)
  "$here/../scripts/sign.sh" "${pe[@]}" "$helper"
fi
"$here/nsis/build_nsis.sh" x86 "$dist" "$helper" "$icon" "$version" "$out/OrvexSetup.exe"
"$here/msi/build_msi.sh" x86 "$dist" "$helper" "$icon" "$version" "$out/OrvexSetup.msi"
