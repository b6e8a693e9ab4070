#!/bin/bash
# Renders the driver's icons, menu banner and background pictures from the SVG sources in
# svg/. The results are committed (driver/res/*.ico, *.png, driver/lang/bk/*.png), so a build
# needs none of these tools; run this after changing an SVG.
# Needs: rsvg-convert (librsvg2-bin), icotool (icoutils), ImageMagick 6 (imagemagick).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
res=$(cd "$here/.." && pwd)
bk=$(cd "$here/../../lang" && pwd)/bk
svg=$here/svg
# The Debian binary by its own name: another "convert" may come first on PATH.
magick=/usr/bin/convert-im6.q16
for tool in rsvg-convert icotool "$magick"; do
  command -v "$tool" >/dev/null || { echo "make_artwork: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$bk"

# icon <name> <source svg> <sizes...>: 32-bit images; the 256-pixel one is stored as PNG.
icon() {
  local name=$1 src=$2; shift 2
  local args=()
  for s in "$@"; do
    rsvg-convert -w "$s" -h "$s" "$svg/$src" -o "$work/$name-$s.png"
    if [ "$s" -ge 256 ]; then args+=("--raw=$work/$name-$s.png"); else args+=("$work/$name-$s.png"); fi
  done
  icotool -c -o "$res/$name.ico" "${args[@]}"
}

# Opaque 8-bit RGB PNG without time stamps, so the output is the same on every run.
rgb_png() {
  local src=$1 out=$2
  rsvg-convert "$svg/$src" -o "$work/rgba.png"
  "$magick" "$work/rgba.png" -background white -alpha remove -alpha off -strip \
    -define png:exclude-chunks=date,time -define png:color-type=2 -define png:bit-depth=8 "PNG24:$out"
}

tray_sizes=(16 20 24 32 40 48 64 96 128 256)
menu_sizes=(16 20 24 32 48 64 128)
icon driver driver.svg 16 20 24 30 32 36 40 48 60 64 72 80 96 128 256
icon tray_offline tray_offline.svg "${tray_sizes[@]}"
icon tray_online tray_online.svg "${tray_sizes[@]}"
icon menu_calibrate menu_calibrate.svg "${menu_sizes[@]}"
icon menu_group menu_group.svg "${menu_sizes[@]}"
icon menu_about menu_about.svg "${menu_sizes[@]}"
icon menu_exit menu_exit.svg "${menu_sizes[@]}"
icon menu_selected menu_selected.svg "${menu_sizes[@]}"
icon running running.svg 256

rgb_png banner.svg "$res/banner.png"
for n in 1 2 3; do
  rgb_png "bk$n.svg" "$bk/bk$n.png"
done
echo "make_artwork: icons and pictures written to $res and $bk"
