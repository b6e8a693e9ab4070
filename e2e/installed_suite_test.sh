#!/bin/bash
# The suite as its users meet it, under Wine, through the x86_64 variant of the installer only:
# an administrator installs it silently into a fresh prefix; the driver is started from the
# installation folder and a language and a menu picture are picked from its menu with keys; a
# user whom the folder's rights bind edits Quorin.ini with CfgAmend.exe, started from its
# Start-menu entry; a newer installer runs silently over the running driver; the uninstaller
# removes what was installed.
#   installed_suite_test.sh WIN64_BUILD_DIR SOURCE_DIR      (MAKENSIS: makensis, when not on PATH)
# Root (CI) runs the editor as $ORVEX_TEST_USER (default nobody), with a prefix of that user's;
# anyone else runs it as themselves, with the folder's modes closed to its owner.
set -u
b64=$1 src=$2
wine_run=$src/cmake/wine-run.sh
dist=$b64/dist

step() { echo; echo "== $*"; }
. "$src/scripts/lib.sh"
. "$src/packaging/tests/installer_lib.sh"
lines() { [ -f "$1" ] && wc -l <"$1" || echo 0; }
# Log lines after the first N.
after() { tail -n +$(( $2 + 1 )) "$1" 2>/dev/null; }
in_log_after() { after "$1" "$2" | grep -qF -- "$3"; }
utf16_value() {  # utf16_value FILE KEY: a key's value in a UTF-16LE profile file
  iconv -f UTF-16 -t UTF-8 "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^$2=//p" | head -n1
}

user=$TEST_USER

for f in OrvexDriver.exe CfgAmend.exe HantRes.dll OrvexDriver_language.ini; do
  [ -f "$dist/$f" ] || { echo "FAIL: $dist/$f is not built"; exit 1; }
done
for f in standins/OrvexPeer.exe standins/DemoShell.exe; do
  [ -f "$b64/$f" ] || { echo "FAIL: $b64/$f is not built"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orvex-installed.XXXXXX")
chmod 755 "$work"
admin=$work/admin          # the administrator's Wine prefix and tools (ORVEX_BUILD_DIR)
teacher=$work/teacher      # the user's
tools=$work/tools          # what plays the shell and the peers: never in the installation folder
mkdir -p "$admin" "$teacher" "$tools"
cp "$b64/standins/DemoShell.exe" "$b64/standins/OrvexPeer.exe" "$tools/"
copy_wine_runner "$tools"   # for the user, who may not read the source folder
[ "$(id -u)" -eq 0 ] && chown "$user" "$teacher"

XVFB_PID="" shell_pid="" peer_pid=""
admin_wine() { ORVEX_BUILD_DIR=$admin ORVEX_WINE_GRAPHICS=x11 "$wine_run" "$@" </dev/null; }
teacher_wine() {
  as_test_user env HOME="$teacher" ORVEX_BUILD_DIR="$teacher" ORVEX_WINE_GRAPHICS=x11 \
    bash "$tools/cmake/wine-run.sh" "$@" </dev/null
}
cleanup() {
  [ -n "$shell_pid" ] && admin_wine "$tools/DemoShell.exe" stop >/dev/null 2>&1
  [ -n "$peer_pid" ] && admin_wine "$tools/OrvexPeer.exe" post 16 0 0 title=OrvexDriver_IR >/dev/null 2>&1
  admin_wine --stop "$admin" >/dev/null 2>&1
  teacher_wine --stop "$teacher" >/dev/null 2>&1
  for p in $shell_pid $peer_pid; do kill -0 "$p" 2>/dev/null && kill_tree "$p"; done
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# One display for both users (the menu and the editor need one).
[ -n "${DISPLAY:-}" ] || start_xvfb 93

# ------------------------------------------------------------------ the two releases
step "Two releases of the installer"
# The newer release differs in every kind of file it ships: programs (bytes appended after
# the image, which Windows ignores), the library, and the texts of the language file.
new_dist=$work/dist-new
cp -r "$dist" "$new_dist"
for f in OrvexDriver.exe CfgAmend.exe HantRes.dll; do printf 'release 1.0.1' >>"$new_dist/$f"; done
new_tip="Sterownik tablicy 1.0.1"
iconv -f UTF-16 -t UTF-8 "$dist/OrvexDriver_language.ini" |
  awk -v tip="$new_tip" '/^\[/ { s = $0; sub(/\r$/, "", s) } s == "[Language_1]" && /^szTip=/ { print "szTip=" tip "\r"; next } { print }' |
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$new_dist/OrvexDriver_language.ini"
grep -q "$new_tip" <(iconv -f UTF-16 -t UTF-8 "$new_dist/OrvexDriver_language.ini") || fail "the newer language file has no new text"
icon=$src/driver/res/driver.ico
helper=$b64/setup/OrvexSetupHelper.exe
[ -f "$helper" ] || { echo "FAIL: $helper is not built"; exit 1; }
build_test_package nsis "$dist" "$helper" "$icon" 1.0.0 "$work/OrvexSetup-1.0.0.exe" >/dev/null ||
  { echo "FAIL: the setup 1.0.0 was not built"; exit 1; }
build_test_package nsis "$new_dist" "$helper" "$icon" 1.0.1 "$work/OrvexSetup-1.0.1.exe" >/dev/null ||
  { echo "FAIL: the setup 1.0.1 was not built"; exit 1; }
ok "OrvexSetup 1.0.0 and 1.0.1 (x86_64) built"

# ------------------------------------------------------------------ a fresh prefix
step "A fresh Wine prefix for the administrator"
admin_wine "$tools/DemoShell.exe" >/dev/null 2>&1   # makes the prefix
# A desktop of its own, where the recording shell owns the tray; no desktop menu files.
admin_wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
admin_wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null 2>&1
admin_wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f >/dev/null 2>&1
"$wine_run" --stop "$admin"
prefix=$admin/wineprefix
inst="$prefix/drive_c/Program Files/Orvex Whiteboard"
start_menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Orvex Whiteboard"
uninst_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvexWhiteboard'

use_schtasks_recorder "$prefix" "$b64/standins/PanelTool.exe" admin_wine
task_log=$TASK_LOG

# ------------------------------------------------------------------ install
step "Silent install of 1.0.0"
admin_wine "$work/OrvexSetup-1.0.0.exe" /S
rc=$?
[ $rc -eq 0 ] && ok "installed (exit code 0)" || fail "install exit code $rc"
(cd "$dist" && find . -type f | sort) >"$work/want.txt"
(cd "$inst" 2>/dev/null && find . -type f ! -name uninstall.exe ! -name Quorin.ini ! -name 'OrvexSetupHelper.exe' | sort) >"$work/got.txt"
diff -u "$work/want.txt" "$work/got.txt" >/dev/null && ok "the installation folder holds the build's files" ||
  { fail "installed files differ from the build's:"; diff -u "$work/want.txt" "$work/got.txt"; }
for lnk in "Orvex Whiteboard.lnk" CfgAmend.lnk "Uninstall Orvex Whiteboard.lnk"; do
  [ -f "$start_menu/$lnk" ] && ok "Start menu: $lnk" || fail "Start menu: no $lnk"
done
reg=$(admin_wine reg query "$uninst_key" 2>/dev/null | tr -d '\r')
grep -q 'DisplayVersion.*1\.0\.0' <<<"$reg" && ok "uninstall entry, version 1.0.0" || fail "no uninstall entry of 1.0.0: $reg"
# The task's name may be quoted or not: the same argument either way.
task_ran() { sed 's/ "OrvexDriver" / OrvexDriver /; s/ "OrvexDriver"$/ OrvexDriver/' "$task_log" 2>/dev/null | grep -qF -- "$1"; }
task="/Create /F /TN OrvexDriver /XML \"C:\\ProgramData\\Orvex\\Setup\\OrvexDriver.task.xml\""
task_ran "$task" && ok "logon task: schtasks $task" || { fail "logon task not created as: schtasks $task"; cat "$task_log" 2>/dev/null; }
task_xml=$(iconv -f UTF-16 -t UTF-8 "$prefix/drive_c/ProgramData/Orvex/Setup/OrvexDriver.task.xml" 2>/dev/null | tr -d '\r')
grep -qF '<GroupId>S-1-5-32-545</GroupId>' <<<"$task_xml" && grep -qF '<Command>C:\Program Files\Orvex Whiteboard\OrvexDriver.exe</Command>' <<<"$task_xml" &&
  ok "its definition: the Users group, the installed driver" || fail "the logon task's definition: $task_xml"

# ------------------------------------------------------------------ the driver and its menu
step "The driver, started from the installation folder"
shell_log=$tools/DemoShell.log peer_log=$tools/OrvexPeer.log
admin_wine "$tools/DemoShell.exe" run "$(winpath "$shell_log")" "$(winpath "$inst/OrvexDriver.exe")" >/dev/null 2>&1 &
shell_pid=$!
wait_for 20 grep -qs ready "$shell_log" || fail "the recording shell did not start"
(cd "$tools" && admin_wine "$tools/OrvexPeer.exe" listen OrvexDriver_IR >/dev/null 2>&1) &
peer_pid=$!
wait_for 20 grep -qs "ready OrvexDriver_IR" "$peer_log" || fail "the listening peer did not start"
# As the logon task starts it: from its folder, by full path.
(cd "$inst" && admin_wine "C:\\Program Files\\Orvex Whiteboard\\OrvexDriver.exe" >/dev/null 2>&1) &
wait_for 30 grep -qs "tray add" "$shell_log" && ok "the tray icon appears" || fail "no tray icon"

lang=$inst/OrvexDriver_language.ini
pick() {  # pick WHAT KEY VALUE KEYS...: open the menu, type the keys, wait for the file
  local what=$1 key=$2 value=$3; shift 3
  admin_wine "$tools/DemoShell.exe" click right >/dev/null 2>&1 || { fail "$what: no icon to click"; return; }
  wait_for 10 admin_wine "$tools/DemoShell.exe" rect menu >/dev/null 2>&1 || { fail "$what: the menu did not open"; return; }
  admin_wine "$tools/DemoShell.exe" keys "$@" >/dev/null 2>&1
  if wait_for 10 test "$(utf16_value "$lang" "$key")" = "$value"; then ok "$what picked: $key=$value"
  else fail "$what: $key is $(utf16_value "$lang" "$key"), not $value"; fi
}
pick "Polski (the second language)" LanguageSelect 1 down down down right down enter
pick "the second menu picture" InterfaceSelect 1 down down down down right down enter

# ------------------------------------------------------------------ the editor, as a user
step "CfgAmend.exe from its Start-menu entry, as $user"
foreign=$'; PanelTool settings\r\n[Quorin_Config]\r\nLanguage=1\r\nLogDir=D:\\logs\\\r\nLineNum=8\r\n[PanelTool]\r\nLastPort=COM3\r\n'
printf '%s' "$foreign" >"$inst/Quorin.ini"
# The installed rights: the folder closed to users, Quorin.ini open to them.
chmod 666 "$inst/Quorin.ini"
chmod 555 "$inst"
if [ "$(id -u)" -ne 0 ] && touch "$inst/probe" 2>/dev/null; then fail "the folder is not closed to $user"; rm -f "$inst/probe"; fi
teacher_wine "$tools/DemoShell.exe" >/dev/null 2>&1   # makes the user's prefix
# The same machine: the installation folder at the same C: path for the user.
tprefix=$teacher/wineprefix
as_test_user mkdir -p "$tprefix/drive_c/Program Files"
as_test_user ln -sfn "$inst" "$tprefix/drive_c/Program Files/Orvex Whiteboard"
teacher_wine start /unix "$start_menu/CfgAmend.lnk" >/dev/null 2>&1
title=$'\xe4\xbf\xae\xe6\x94\xb9ini\xe6\x96\x87\xe4\xbb\xb6\xe5\xb7\xa5\xe5\x85\xb7'   # 修改ini文件工具
centre() {  # centre WIDGET: client point of a widget's centre, from the form's fixed geometry
  python3 - "$src/cfgamend/amendconfigfile.ui" "$1" <<'EOF'
import sys, xml.etree.ElementTree as ET
def walk(w, ox, oy):
    for c in w.findall('widget'):
        r = c.find("property[@name='geometry']/rect")
        x, y, wd, h = (int(r.find(k).text) for k in ('x', 'y', 'width', 'height')) if r is not None else (0, 0, 0, 0)
        if c.get('name') == sys.argv[2]:
            print(ox + x + wd // 2, oy + y + h // 2); sys.exit(0)
        walk(c, ox + x, oy + y)
walk(ET.parse(sys.argv[1]).getroot().find('widget'), 0, 0); sys.exit(1)
EOF
}
editor() { teacher_wine "$tools/DemoShell.exe" "$@" >/dev/null 2>&1; }
if wait_for 30 editor rect "title=$title"; then
  ok "the editor's window is shown"
  editor clickin "title=$title" $(centre LineNum)
  editor keys end backspace backspace backspace 1 2
  editor clickin "title=$title" $(centre OkBut)
  editor_closed() { ! editor rect "title=$title"; }
  wait_for 20 editor_closed && ok "OK closed the editor" || fail "the editor is still open after OK"
else
  fail "the editor's window did not appear"
fi
ini_now=$(tr -d '\r' <"$inst/Quorin.ini")
grep -qx 'LineNum=12' <<<"$ini_now" && ok "saved: LineNum=12" || fail "LineNum not saved: $ini_now"
for line in '; PanelTool settings' 'LogDir=D:\logs\' '[PanelTool]' 'LastPort=COM3'; do
  grep -qxF -- "$line" <<<"$ini_now" || fail "the tool's line '$line' was lost"
done
[ "$(stat -c %a "$inst/Quorin.ini")" = 666 ] && ok "Quorin.ini kept its rights" || fail "Quorin.ini's rights changed: $(stat -c %a "$inst/Quorin.ini")"
chmod 755 "$inst"

# ------------------------------------------------------------------ the upgrade
step "Silent install of 1.0.1 over the running 1.0.0"
mkdir -p "$inst/bk" && cp "$dist/bk/bk1.png" "$inst/bk/bk99.png"   # a picture the user added
cp "$inst/Quorin.ini" "$work/Quorin.ini.before"
shell_mark=$(lines "$shell_log") peer_mark=$(lines "$peer_log")
admin_wine "$work/OrvexSetup-1.0.1.exe" /S
rc=$?
[ $rc -eq 0 ] && ok "upgraded (exit code 0)" || fail "upgrade exit code $rc"
exit_notices() {  # the driver's two exit notices, in the peer's record after line N
  in_log_after "$peer_log" "$1" "msg Zuna-Lumaspan Whiteboard Command 1005 0" &&
    in_log_after "$peer_log" "$1" "msg 2045 106 0"
}
exit_notices "$peer_mark" &&
  ok "the running driver ended through Exit (the peers' exit notices)" ||
  { fail "no exit notices from the running driver:"; after "$peer_log" "$peer_mark"; }
while read -r f; do
  cmp -s "$new_dist/$f" "$inst/$f" || [ "$f" = ./OrvexDriver_language.ini ] || fail "$f is not the new release's"
done <"$work/want.txt"
grep -q "$new_tip" <(iconv -f UTF-16 -t UTF-8 "$lang") && ok "the new texts arrived" || fail "the language file has the old texts"
[ "$(utf16_value "$lang" LanguageSelect)" = 1 ] && ok "the language choice is kept" || fail "LanguageSelect is $(utf16_value "$lang" LanguageSelect)"
[ "$(utf16_value "$lang" InterfaceSelect)" = 1 ] && ok "the picture choice is kept" || fail "InterfaceSelect is $(utf16_value "$lang" InterfaceSelect)"
cmp -s "$work/Quorin.ini.before" "$inst/Quorin.ini" && ok "Quorin.ini is kept" || fail "Quorin.ini changed"
[ -f "$inst/bk/bk99.png" ] && ok "the user's picture is kept" || fail "the user's picture is gone"
grep -q 'DisplayVersion.*1\.0\.1' <<<"$(admin_wine reg query "$uninst_key" 2>/dev/null | tr -d '\r')" &&
  ok "uninstall entry, version 1.0.1" || fail "the uninstall entry is not 1.0.1"
if wait_for 30 in_log_after "$shell_log" "$shell_mark" "tray add"; then
  ok "the driver runs again"
  after "$shell_log" "$shell_mark" | grep "tray add" | grep -qF "$new_tip" && ok "its tip is the new Polish text" ||
    fail "the restarted driver's tip is not the new Polish text"
else
  fail "no driver runs after the upgrade"
fi

# ------------------------------------------------------------------ uninstall
step "Silent uninstall"
peer_mark=$(lines "$peer_log")
# NSIS uninstallers copy themselves away and return at once; _?= makes this one run in place
# and wait, which leaves uninstall.exe itself behind.
set -f
admin_wine "$inst/uninstall.exe" /S _?=$(winpath "$inst")
rc=$?
set +f
[ $rc -eq 0 ] && ok "uninstalled (exit code 0)" || fail "uninstall exit code $rc"
exit_notices "$peer_mark" && ok "the running driver ended through Exit" || fail "no exit notice at the uninstall"
left=$(cd "$inst" && find . -type f ! -name uninstall.exe ! -name Quorin.ini ! -path ./bk/bk99.png | sort | tr '\n' ' ')
[ -z "$left" ] && ok "the installed files are gone" || fail "left behind: $left"
cmp -s "$work/Quorin.ini.before" "$inst/Quorin.ini" && ok "Quorin.ini stays" || fail "Quorin.ini was removed or changed"
[ ! -e "$start_menu" ] && ok "the Start-menu entries are gone" || fail "Start-menu folder still there: $(ls "$start_menu")"
admin_wine reg query "$uninst_key" >/dev/null 2>&1 && fail "the uninstall entry is still there" || ok "the uninstall entry is gone"
task_ran '/Delete /F /TN OrvexDriver' && ok "the logon task deleted" || { fail "the logon task was not deleted"; cat "$task_log"; }

if [ $failures -ne 0 ]; then echo; echo "$failures check(s) failed"; exit 1; fi
echo; echo "installed suite: all checks passed"
