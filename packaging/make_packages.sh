#!/bin/bash
# Makes the shipped installers of the i686 build from its installation folder:
#   make_packages.sh MAKENSIS NSI DIST_DIR HELPER_EXE ICON VERSION OUT_DIR
# writes OUT_DIR/OrvexSetup.exe (NSIS) and OUT_DIR/OrvexSetup.msi (Windows Installer).
# With ORVEX_SIGN_CERT set (see scripts/sign.sh), every program and library of the installation
# folder and the setup helper are signed first, so both installers carry signed files, and then
# the setup with the uninstaller it embeds and the package themselves.
set -euo pipefail
makensis=$1 nsi=$2 dist=$3 helper=$4 icon=$5 version=$6 out=$7
here=$(cd "$(dirname "$0")" && pwd)
sign=$here/../scripts/sign.sh

nsis_sign=()
if [ -n "${ORVEX_SIGN_CERT:-}" ]; then
  mapfile -t pe < <(find "$dist" -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort)
  "$sign" "${pe[@]}" "$helper"
  nsis_sign=(-DSIGN_CMD="$sign")
fi
icon_def=(); [ -n "$icon" ] && icon_def=(-DICON="$icon")
"$makensis" -V2 -DDIST_DIR="$dist" -DHELPER="$helper" -DOUTFILE="$out/OrvexSetup.exe" -DVERSION="$version" \
  "${icon_def[@]}" "${nsis_sign[@]}" "$nsi"
"$here/msi/build_msi.sh" x86 "$dist" "$helper" "$icon" "$version" "$out/OrvexSetup.msi"
