#!/bin/bash
# Screenshot of the settings editor on its own Xvfb display: docs/cfgamend.png.
#   scripts/cfgamend-screenshot.sh            builds into build/native
#   ORVEX_NATIVE_BUILD=build/x scripts/cfgamend-screenshot.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
scripts/setup.sh
build=$(build_dir native)
build_preset native --target CfgAmend >/dev/null
app="$build/dist/CfgAmend"

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A settings file with a few values set, so the picture shows a filled form.
printf '%s\r\n' '[Quorin_Config]' 'ChooseToolEnable=2' 'SubVersion=5' 'Language=3' 'Compress_en=1' \
  'PreviewOnly_en=0' 'TestSensor=1' 'LineNum=7' '[Quorin_Debug]' 'WriteDeviceInfo=1' 'AmendDeviceInfo=1' \
  '[Shortcut_keys]' 'Shortcuts_en=1' '[Top_Key]' 'GroupCnt=2' 'Group1_Num=4' 'Group2_Num=3' \
  '[Left_Key]' 'GroupCnt=1' 'Group1_Num=5' '[Bottom_Key]' 'GroupCnt=3' 'Group1_Num=2' 'Group2_Num=2' \
  'Group3_Num=2' '[Right_Key]' 'GroupCnt=1' 'Group1_Num=6' > "$work/Quorin.ini"

start_xvfb
xvfb_pid=$XVFB_PID

(cd "$work" && exec env QT_QPA_PLATFORM=xcb "$app") </dev/null >/dev/null 2>&1 &
app_pid=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '修改ini文件工具' | head -n1)
sleep 1  # let the first paint finish
eval "$(xdotool getwindowgeometry --shell "$win")"
mkdir -p docs
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage docs/cfgamend.png
echo "docs/cfgamend.png: ${WIDTH}x${HEIGHT}"
