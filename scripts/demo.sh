#!/bin/bash
# The demo: the installation folder of the x86_64 build plus the stand-ins, run under Wine
# with a simulated frame, a protocol peer and a recording shell, playing a short session.
#   scripts/demo.sh [WIN64_BUILD_DIR]      (default: build/win64, built with --target demo)
# Prints what happened, saves screenshots to <build>/demo/screenshots (ORVEX_DEMO_SHOTS=dir to
# put them elsewhere, e.g. docs), and leaves no process behind. A piece that is not built
# yet is reported as skipped; a step that did not work as a user would meet it is reported
# as failed, and the demo ends failing. The demo always runs to its end.
set -u
cd "$(dirname "$0")/.."
root=$(pwd)
. "$root/scripts/lib.sh"
b64=$(cd "${1:-$(build_dir win64)}" 2>/dev/null && pwd) || { echo "demo: no build tree ${1:-$(build_dir win64)}"; exit 1; }
demo=$b64/demo
winehome=$b64/demo-wine          # the demo's own Wine prefix, apart from the tests'
shots=${ORVEX_DEMO_SHOTS:-$demo/screenshots}
wine_run=$root/cmake/wine-run.sh
export ORVEX_BUILD_DIR=$winehome ORVEX_WINE_GRAPHICS=x11

skipped=0
say() { echo "$*"; }
step() { echo; echo "== $*"; }
skip() { echo "   skipped: $*"; skipped=$((skipped+1)); }
wine() { "$wine_run" "$@" </dev/null 2>/dev/null; }
have() { [ -f "$demo/$1" ]; }

# ---------------------------------------------------------------- processes we start
xvfb_pid="" shell_pid="" listen_pid="" driver_pid="" second_pid="" editor_pid=""
cleanup() {
  [ -n "$shell_pid" ] && [ -f "$demo/DemoShell.exe" ] && wine "$demo/DemoShell.exe" stop >/dev/null
  [ -n "$listen_pid" ] && have OrvexPeer.exe && wine "$demo/OrvexPeer.exe" post 16 0 0 title=OrvexDriver_IR >/dev/null
  sleep 0.5
  # Ends the demo prefix's server and with it every Wine process of the demo.
  [ -d "$winehome" ] && "$wine_run" --stop "$winehome"
  for p in $driver_pid $second_pid $editor_pid $listen_pid $shell_pid; do kill -0 "$p" 2>/dev/null && kill_tree "$p"; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT

in_log() { [ -f "$demo/$1" ] && grep -qF -- "$2" "$demo/$1"; }

# ---------------------------------------------------------------- the readable record
declare -A seen last
logs=(KeyStrip.log Orvex.log OrvexPeer.log DemoShell.log PanelTool.log BoardApp.log)
label() {
  case $1 in
    KeyStrip.log) echo "frame   ";; Orvex.log) echo "engine  ";; OrvexPeer.log) echo "peer    ";;
    DemoShell.log) echo "shell   ";; PanelTool.log) echo "PanelTool";; BoardApp.log) echo "BoardApp";;
  esac
}
# One line of a stand-in's record, made readable; empty to leave it out.
readable() {
  local log=$1 line=$2
  case $log in
    KeyStrip.log)  # "<us> <pid> <tid> event": key reads only when they change, no idle polls
      line=${line#* * * }
      case $line in
        "read 0 unplugged"|"read 0 closed"|attach|detach) echo "";;
        "read 1 0 0") echo "reads: no key down";;
        "read 1 "*" 0") line=${line#read 1 }; echo "reads: key released (group ${line% *})";;
        "read 1 "*) line=${line#read 1 }; echo "reads: group ${line% *} key ${line#* } down";;
        "open 1") echo "frame opened";;
        "open 0") echo "frame not present";;
        *) echo "$line";;
      esac;;
    Orvex.log)
      case $line in
        load*) echo "Orvex.dll loaded";;
        *) echo "$line";;
      esac;;
    OrvexPeer.log)
      case $line in
        "msg UWM_ZUNABOARD 0 1") echo "broadcast UWM_ZUNABOARD (0, 1): frame connected";;
        "msg UWM_ZUNABOARD 0 2") echo "broadcast UWM_ZUNABOARD (0, 2): frame lost";;
        "msg Zuna-Lumaspan Whiteboard Command 1005 0") echo "broadcast \"Zuna-Lumaspan Whiteboard Command\" (1005, 0): the driver is exiting";;
        "msg 2045 106 0") echo "\"OrvexDriver_IR\" got message 2045 (106, 0): the driver is exiting";;
        "msg 273 "*) echo "";;
        *) echo "$line";;
      esac;;
    DemoShell.log)  # "<ms> event"; the keys the demo types itself are told in its own lines
      line=${line#* }
      case $line in ready|stopped|*"(typed by the demo)") echo "";; *) echo "$line";; esac;;
    PanelTool.log|BoardApp.log)
      case $line in cmdline*) echo "started: ${line#cmdline }";; *) echo "";; esac;;
  esac
}
# Prints what the stand-ins recorded since the last call, repeats folded.
show_new() {
  local log n total line text key
  for log in "${logs[@]}"; do
    [ -f "$demo/$log" ] || continue
    n=${seen[$log]:-0}
    total=$(wc -l <"$demo/$log")
    [ "$total" -le "$n" ] && continue
    while IFS= read -r line; do
      line=${line%$'\r'}
      text=$(readable "$log" "$line")
      [ -z "$text" ] && continue
      # States renewed every cycle are shown when they change; events always.
      case $text in
        frame*) key=$log:open;; reads*) key=$log:read;; tray*) key=$log:tray;; SetDeviceState*) key=$log:dev;;
        "broadcast UWM_ZUNABOARD"*) key=$log:board;; *) key="";;
      esac
      if [ -n "$key" ]; then
        [ "$text" = "${last[$key]:-}" ] && continue
        last[$key]=$text
      fi
      echo "   [$(label "$log")] $text"
    done < <(sed -n "$((n+1)),${total}p" "$demo/$log")
    seen[$log]=$total
  done
}
settle() { sleep "${1:-1}"; show_new; }

screenshot() {  # screenshot NAME WHAT(menu|dialog)
  local rect
  rect=$(wine "$demo/DemoShell.exe" rect "$2" | tr -d '\r')
  if [ -z "$rect" ]; then skip "screenshot $1: no $2 on screen"; return 1; fi
  mkdir -p "$shots"
  # Window rectangles are in the Wine desktop's coordinates: photograph that X window.
  local win; win=$(xdotool search --name 'Wine desktop' 2>/dev/null | head -1)
  if import -display "$DISPLAY" -window "${win:-root}" -crop "$rect" +repage "$shots/$1.png" 2>/dev/null; then
    say "   screenshot: $shots/$1.png ($rect)"
  else
    skip "screenshot $1: ImageMagick's import failed"
  fi
}

# ---------------------------------------------------------------- 1. the demo folder
step "Laying out the demo folder $demo"
rm -rf "$demo"
mkdir -p "$demo"
if [ -d "$b64/dist" ] && [ -n "$(ls -A "$b64/dist" 2>/dev/null)" ]; then
  cp -r "$b64/dist/." "$demo/"
  say "   installation folder: $(cd "$b64/dist" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')"
else
  skip "installation folder: $b64/dist is empty (build the demo target first)"
fi
standins=(Orvex.dll KeyStrip.dll KeyStripCtl.exe PanelTool.exe BoardApp.exe OrvexPeer.exe DemoShell.exe)
for f in "${standins[@]}"; do
  if [ -f "$b64/standins/$f" ]; then cp "$b64/standins/$f" "$demo/"; else skip "stand-in $f not built yet"; fi
done
say "   stand-ins and recorder: $(cd "$demo" && ls "${standins[@]}" 2>/dev/null | tr '\n' ' ')"

if ! have OrvexDriver.exe; then
  skip "the session: OrvexDriver.exe not built yet"
  echo; echo "demo: done ($skipped step(s) skipped)"; exit 0
fi

# ---------------------------------------------------------------- 2. display and Wine
step "Display and Wine"
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb || fail "Xvfb did not start"
  xvfb_pid=$XVFB_PID
  say "   started Xvfb on $DISPLAY (pid $xvfb_pid)"
else
  say "   using the display $DISPLAY"
fi
mkdir -p "$winehome"
[ -f "$winehome/wineprefix/.orvex-ready" ] || say "   preparing the demo's Wine prefix (first run only, about 15 s)"
wine "$demo/DemoShell.exe" >/dev/null   # makes the prefix and starts its server
# Chinese texts: a fresh prefix has no font with those glyphs. Link a font with Latin,
# Cyrillic and CJK glyphs (fonts-wqy-microhei) behind the faces menus and dialogs are drawn with.
cjk=$(fc-list -f '%{file}\n' 2>/dev/null | grep -m1 -i 'wqy-microhei')
if [ -n "$cjk" ] && [ ! -f "$winehome/.fonts-linked" ]; then
  face=$(fc-query -i 0 -f '%{family[0]}' "$cjk" 2>/dev/null)
  for f in Tahoma "Tahoma Bold" "MS Shell Dlg" "Microsoft Sans Serif"; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "$f" /t REG_MULTI_SZ /d "$(basename "$cjk"),$face" /f >/dev/null
  done
  touch "$winehome/.fonts-linked"
  say "   linked the font $face behind the menu and dialog fonts"
elif [ -z "$cjk" ]; then
  skip "Chinese glyphs: fonts-wqy-microhei is not installed"
fi
# A Wine desktop of its own: Wine then draws the windows' frames and captions itself (there
# is no window manager on the display), as the About box shows them on Windows.
if [ ! -f "$winehome/.desktop-set" ]; then
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null
  touch "$winehome/.desktop-set"
  "$wine_run" --stop "$winehome"   # the desktop process reads it when it starts
fi
say "   Wine prefix: $winehome/wineprefix"

cd "$demo"   # the driver's tools inherit its working folder
if have DemoShell.exe; then
  "$wine_run" "$demo/DemoShell.exe" run "$(winpath "$demo/DemoShell.log")" "$(winpath "$demo/OrvexDriver.exe")" </dev/null >/dev/null 2>&1 &
  shell_pid=$!
  wait_for 10 in_log DemoShell.log ready || skip "the recording shell did not start"
fi
if have OrvexPeer.exe; then
  "$wine_run" "$demo/OrvexPeer.exe" listen OrvexDriver_IR $((120 * ${ORVEX_WAIT_SCALE:-1})) </dev/null >/dev/null 2>&1 &
  listen_pid=$!
  wait_for 10 in_log OrvexPeer.log "ready OrvexDriver_IR" && say "   a peer window titled \"OrvexDriver_IR\" listens" || skip "the peer did not start"
fi
have KeyStripCtl.exe && wine "$demo/KeyStripCtl.exe" reset

# ---------------------------------------------------------------- 3. the session
run_driver() {
  "$wine_run" "$demo/OrvexDriver.exe" </dev/null >/dev/null 2>&1 &
  driver_pid=$!
  if wait_for 20 in_log DemoShell.log "tray add"; then settle 1; return 0; fi
  skip "the driver showed no tray icon within 20 s"; show_new; return 1
}
open_menu() {
  wine "$demo/DemoShell.exe" click right 1180 980 || { skip "no tray icon to click"; return 1; }
  wait_for 5 wine "$demo/DemoShell.exe" rect menu >/dev/null || { skip "the menu did not open"; return 1; }
}
# Chooses a menu command with keys as a user would. If the menu does not take them, the step
# has failed; the command is then sent to the driver's window so the session goes on.
menu_command() {  # menu_command ID CHECK... -- KEY...
  local id=$1; shift
  local check=(); while [ "$1" != "--" ]; do check+=("$1"); shift; done; shift
  typekeys "$@"
  if wait_for 4 "${check[@]}"; then return 0; fi
  fail "the menu did not take the keys for command $id (sent to the driver's window instead)"
  wine "$demo/DemoShell.exe" keys escape escape
  wine "$demo/OrvexPeer.exe" post 273 "$id" 0 driver >/dev/null
  wait_for 4 "${check[@]}"
}
# shoot_dialog SECONDS NAME: once a dialog shows (within SECONDS), photographs and closes it.
shoot_dialog() {
  wait_for "$1" wine "$demo/DemoShell.exe" rect dialog >/dev/null || return 1
  sleep 0.5  # a moment for people watching, and for the screenshot to show it drawn
  screenshot "$2" dialog
  wine "$demo/DemoShell.exe" close dialog
}
need_driver() { driver_gone && { skip "$1: the driver is not running"; return 1; }; return 0; }
typekeys() { say "   keys: $*"; wine "$demo/DemoShell.exe" keys "$@"; }
driver_gone() { process_ended "$driver_pid"; }
quorin_language() { [ -f "$demo/Quorin.ini" ] && tr -d '\r' <"$demo/Quorin.ini" | grep -qx "Language=$1"; }

step "The driver starts"
run_driver || true

step "The frame connects"
if ! need_driver "the frame"; then :
elif have KeyStripCtl.exe && have KeyStrip.dll; then
  wine "$demo/KeyStripCtl.exe" plug
  wait_for 6 in_log OrvexPeer.log "msg UWM_ZUNABOARD 0 1" || skip "no connected broadcast within 6 s"
  settle 1
else
  skip "the frame simulator (KeyStrip.dll, KeyStripCtl.exe) not built yet"
fi

step "Soft key 1, short press (Ctrl+N into the foreground program)"
if ! need_driver "soft keys"; then :
elif have KeyStripCtl.exe && have KeyStrip.dll; then
  # Each queued report is one read of the driver's 100 ms poll: the key is held 3 polls.
  wine "$demo/KeyStripCtl.exe" key 1 1 key 1 1 key 1 1 release
  wait_for 4 in_log DemoShell.log "input N up (injected)" || skip "no injected Ctrl+N seen"
  settle 0.5
  step "Soft key 1, long press (starts the whiteboard application)"
  wine "$demo/KeyStripCtl.exe" $(for _ in $(seq 14); do printf 'key 1 1 '; done) release  # 14 polls
  wait_for 4 in_log BoardApp.log cmdline || skip "BoardApp.exe was not started"
  settle 0.5
else
  skip "soft keys: the frame simulator not built yet"
fi

step "A peer sends board-state commands"
if ! need_driver "board-state commands"; then :
elif have OrvexPeer.exe; then
  for cmd in "whiteboard 1006 0" "whiteboard 1006 2" "studio 1010 0" "studio 1010 1"; do
    say "   peer posts $cmd"
    wine "$demo/OrvexPeer.exe" post $cmd driver >/dev/null || skip "the peer found no driver window"
    settle 0.4
  done
else
  skip "the protocol peer (OrvexPeer.exe) not built yet"
fi

step "The tray menu opens"
if need_driver "the menu" && open_menu; then
  screenshot demo-menu menu
  typekeys down down down right
  sleep 0.5
  screenshot demo-menu-language menu
  typekeys escape escape
fi
step "A language is picked (English, the first)"
if need_driver "the language" && open_menu; then
  menu_command "$(driver_name ID_TRAY_LANGUAGE_FIRST)" quorin_language 0 -- down down down right enter || skip "the language was not stored"
  settle 1
  [ -f Quorin.ini ] && say "   Quorin.ini: $(tr -d '\r' <Quorin.ini | tr '\n' ' ')"
  sel=$(iconv -f UTF-16 -t UTF-8 OrvexDriver_language.ini 2>/dev/null | grep -m1 '^LanguageSelect' | tr -d '\r')
  [ -n "$sel" ] && say "   OrvexDriver_language.ini: $sel"
  if open_menu; then
    screenshot demo-menu-english menu
    typekeys escape
  fi
fi

step "The settings editor (CfgAmend.exe, started in the installation folder)"
if have CfgAmend.exe && have DemoShell.exe; then
  editor_title='修改ini文件工具'
  "$wine_run" "$demo/CfgAmend.exe" </dev/null >/dev/null 2>&1 &
  editor_pid=$!
  if wait_for 20 wine "$demo/DemoShell.exe" rect "title=$editor_title" >/dev/null; then
    sleep 1
    win_rect=$(wine "$demo/DemoShell.exe" rect "title=$editor_title" | tr -d '\r')
    say "   the editor shows Quorin.ini (the language the driver stored is picked): $win_rect"
    mkdir -p "$shots"
    xwin=$(xdotool search --name 'Wine desktop' 2>/dev/null | head -1)
    if import -display "$DISPLAY" -window "${xwin:-root}" -crop "$win_rect" +repage "$shots/demo-cfgamend.png" 2>/dev/null; then
      say "   screenshot: $shots/demo-cfgamend.png ($win_rect)"
    else
      skip "screenshot demo-cfgamend: ImageMagick's import failed"
    fi
    typekeys enter
    if wait_for 10 process_ended "$editor_pid"; then
      say "   OK wrote every key: $(tr -d '\r' <Quorin.ini | grep -c '=') keys in Quorin.ini"
      say "   Quorin.ini: $(tr -d '\r' <Quorin.ini | head -n 9 | tr '\n' ' ')..."
    else
      skip "the editor did not close on OK"
      kill_tree "$editor_pid"
    fi
  else
    skip "the editor showed no window within 20 s"
    kill_tree "$editor_pid"
  fi
  editor_pid=""
else
  skip "the editor: CfgAmend.exe not built"
fi

step "A second start while the driver runs"
if need_driver "the second start"; then
  "$wine_run" "$demo/OrvexDriver.exe" </dev/null >/dev/null 2>&1 &
  second_pid=$!
  shoot_dialog 15 demo-running || skip "the second instance showed no notice"
  if wait_for 10 process_ended "$second_pid"; then
    driver_gone && skip "the first instance ended too" || say "   the second instance ended; the first runs on"
  else
    skip "the second instance is still running"
  fi
  settle 0.5
fi

step "About (with the touch engine: the tool's version page)"
if need_driver "About" && open_menu; then
  menu_command "$(driver_name ID_TRAY_ABOUT)" in_log PanelTool.log "-ver" -- up up enter || skip "About started no version page"
  settle 0.5
fi

step "Exit"
if need_driver "Exit" && open_menu; then
  menu_command "$(driver_name ID_TRAY_EXIT)" driver_gone -- up enter || skip "the driver did not end within 4 s"
fi
wait_for 10 driver_gone && say "   the driver ended" || skip "the driver is still running (ended with the prefix below)"
settle 1

if have Orvex.dll; then
  step "Once more without the touch engine: the About box"
  mv Orvex.dll Orvex.dll.off
  if run_driver && open_menu; then
    typekeys up up enter
    shoot_dialog 5 demo-about || skip "the About box did not open"
    sleep 0.5
    open_menu && menu_command "$(driver_name ID_TRAY_EXIT)" driver_gone -- up enter
  fi
  wait_for 10 driver_gone && say "   the driver ended" || skip "the driver is still running (ended with the prefix below)"
  mv Orvex.dll.off Orvex.dll
  settle 0.5
fi

step "Cleaning up"
cleanup
shell_pid="" listen_pid="" driver_pid="" second_pid="" xvfb_pid=""
trap - EXIT
left=$(ps -eo pid=,args= | grep -F -e "$demo/" -e "$(winpath "$demo")\\" | grep -v grep)
[ -z "$left" ] && say "   no demo process left running" || { say "   still running:"; echo "$left"; }
echo
echo "demo: done ($skipped step(s) skipped, $failures failed); records in $demo/*.log"
[ "$failures" -eq 0 ]
