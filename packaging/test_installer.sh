#!/bin/bash
# Builds the installer script, installs silently under Wine, checks what it laid out,
# uninstalls silently and checks that everything it put down is gone again.
#   test_installer.sh MAKENSIS NSI DIST_DIR WIN32_DIST_DIR WORK_DIR WINE_RUN [ICON]
# The 64-bit variant of the same script is what runs: this Wine runs 64-bit programs only.
set -u
makensis=$1 nsi=$2 dist=$3 dist32=$4 work=$5 wine_run=$6 icon=${7:-}
icon_def=(); [ -n "$icon" ] && icon_def=(-DICON="$icon")

failures=0
fail() { echo "FAIL: $*"; failures=$((failures+1)); }
ok() { echo "ok: $*"; }
# A check that could not run is a failure: the test passes only when everything was checked.
note() { echo "FAIL (not checked): $*"; failures=$((failures+1)); }
winpath() { echo "Z:${1//\//\\}"; }   # Wine maps Z: to /
wine() { "$wine_run" "$@" </dev/null; }
kill_tree() {  # a process and everything it started (the Wine runner and its wine64)
  local c; for c in $(ps -o pid= --ppid "$1" 2>/dev/null); do kill_tree "$c"; done
  kill "$1" 2>/dev/null
}
pe_machine() {  # the machine field of a PE image: 014c i686, 8664 x86_64
  local off; off=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tx2 -j$((off + 4)) -N2 "$1" | tr -d ' '
}

uninst_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvexWhiteboard'
start_menu="${WINEPREFIX:-${ORVEX_BUILD_DIR}/wineprefix}/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Orvex Whiteboard"

rm -rf "$work"
mkdir -p "$work"
# A folder with spaces, like the real default "Program Files (x86)\Orvex Whiteboard".
inst="$work/Program Files/Orvex Whiteboard"

# 1. Both variants of the script build.
if ! "$makensis" -V2 "${icon_def[@]}" -DTARGET_AMD64 -DDIST_DIR="$dist" -DOUTFILE="$work/OrvexSetup64.exe" "$nsi"; then
  echo "FAIL: makensis (amd64-unicode)"; exit 1
fi
[ "$(pe_machine "$work/OrvexSetup64.exe")" = 8664 ] && ok "amd64 installer built" || fail "amd64 installer is not an x86_64 image"
if [ -n "$dist32" ] && [ -d "$dist32" ] && [ -n "$(ls -A "$dist32")" ]; then
  if "$makensis" -V2 "${icon_def[@]}" -DDIST_DIR="$dist32" -DOUTFILE="$work/OrvexSetup32.exe" "$nsi" >/dev/null; then
    [ "$(pe_machine "$work/OrvexSetup32.exe")" = 014c ] && ok "x86 installer built from $dist32" || fail "x86 installer is not an i686 image"
  else
    fail "makensis (x86-unicode) from $dist32"
  fi
else
  note "x86 installer: no shipped i686 folder at '${dist32}'"
fi

# schtasks.exe replaced by a recorder for the test's length (see the logon task below).
prefix=${WINEPREFIX:-${ORVEX_BUILD_DIR}/wineprefix}
sys32="$prefix/drive_c/windows/system32"
recorder=""
if [ -f "$dist/../standins/PanelTool.exe" ] && [ -f "$sys32/schtasks.exe" ]; then
  # A run killed before it restored the prefix left the recorder in place: take Wine's own.
  if cmp -s "$dist/../standins/PanelTool.exe" "$sys32/schtasks.exe"; then
    for w in /usr/lib/*/wine/x86_64-windows/schtasks.exe /usr/lib/wine/x86_64-windows/schtasks.exe; do
      [ -f "$w" ] && { cp "$w" "$sys32/schtasks.exe"; break; }
    done
  fi
  cp "$sys32/schtasks.exe" "$work/schtasks.exe.orig"
  cp "$dist/../standins/PanelTool.exe" "$sys32/schtasks.exe"
  rm -f "$sys32/schtasks.log"
  wine reg add 'HKCU\Software\Wine\DllOverrides' /v schtasks.exe /d native /f >/dev/null
  recorder=yes
  restore_schtasks() {
    cp "$work/schtasks.exe.orig" "$sys32/schtasks.exe"
    rm -f "$sys32/schtasks.log"
    wine reg delete 'HKCU\Software\Wine\DllOverrides' /v schtasks.exe /f >/dev/null
  }
  trap restore_schtasks EXIT
fi

# 2. Silent install into the chosen folder.
# NSIS takes /D= and _?= unquoted even with spaces, and Wine quotes an argument that has
# spaces: passed as one word per space, they reach the command line as one bare path.
set -f
wine "$work/OrvexSetup64.exe" /S /D=$(winpath "$inst")
rc=$?
[ $rc -eq 0 ] && ok "silent install exit code 0" || fail "silent install exit code $rc"

# The folder holds exactly the installation folder of the build, plus the uninstaller and the
# tool settings file the installer creates.
(cd "$dist" && find . -type f | sort) >"$work/want.txt"
(cd "$inst" 2>/dev/null && find . -type f ! -name uninstall.exe ! -name Quorin.ini | sort) >"$work/got.txt"
if diff -u "$work/want.txt" "$work/got.txt" >"$work/layout.diff"; then
  ok "installed files equal the build's installation folder: $(tr '\n' ' ' <"$work/want.txt")"
else
  fail "installed files differ from $dist (- not installed, + extra):"; cat "$work/layout.diff"
fi
while read -r f; do
  cmp -s "$dist/$f" "$inst/$f" || fail "$f installed with other contents"
done <"$work/want.txt"
[ -f "$inst/uninstall.exe" ] && ok "uninstaller written" || fail "no uninstall.exe"

[ -f "$start_menu/Orvex Whiteboard.lnk" ] && ok "Start-menu entry" || fail "no Start-menu entry in $start_menu"
# The editor's entry starts it in the installation folder, where it finds Quorin.ini: the
# shortcut stores its working folder as a counted UTF-16 string (a 16-bit length, then the
# characters), which tells it apart from the target's path that begins the same way. Wine
# counts the string's closing NUL too: either count is taken.
counted_utf16() {  # counted_utf16 TEXT COUNT
  printf '%02x%02x' $(($2 & 255)) $(($2 >> 8))
  printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 | tr -d ' \n'
}
if [ -f "$start_menu/CfgAmend.lnk" ]; then
  lnk=$(od -An -tx1 -v "$start_menu/CfgAmend.lnk" | tr -d ' \n')
  wd=$(winpath "$inst")
  if grep -q -e "$(counted_utf16 "$wd" ${#wd})" -e "$(counted_utf16 "$wd" $(( ${#wd} + 1 )))0000" <<<"$lnk"; then
    ok "Start-menu entry of the editor, started in the installation folder"
  else
    fail "the editor's Start-menu entry does not name the installation folder"
  fi
else
  fail "no Start-menu entry for the editor"
fi

# Quorin.ini: created empty, and ordinary users may change it. Wine keeps no access list of
# its own for files; it maps the list set on the file onto the Unix mode, where the grant to
# the Users group (modify: read, write, execute, delete) shows as the group's rwx.
if [ -f "$inst/Quorin.ini" ]; then
  [ -s "$inst/Quorin.ini" ] && fail "Quorin.ini is not empty after a fresh install" || ok "Quorin.ini created empty"
  mode=$(stat -c %A "$inst/Quorin.ini")
  [ "${mode:4:3}" = rwx ] && ok "Quorin.ini: the Users group may change it ($mode)" || fail "Quorin.ini: no modify right for the Users group ($mode)"
else
  fail "the installer did not create Quorin.ini"
fi
# A second install over the first keeps the user's settings byte for byte.
printf '[Quorin_Config]\r\nLanguage=3\r\n; kept for the user\r\n' >"$inst/Quorin.ini"
chmod 644 "$inst/Quorin.ini"
cp "$inst/Quorin.ini" "$work/Quorin.ini.before"
wine "$work/OrvexSetup64.exe" /S /D=$(winpath "$inst")
if cmp -s "$work/Quorin.ini.before" "$inst/Quorin.ini"; then ok "reinstall keeps Quorin.ini"; else fail "reinstall changed Quorin.ini"; fi
mode=$(stat -c %A "$inst/Quorin.ini")
[ "${mode:4:3}" = rwx ] && ok "reinstall grants the Users group on the existing Quorin.ini" || fail "reinstall: no modify right on Quorin.ini ($mode)"
reg=$(wine reg query "$uninst_key" /v QuietUninstallString 2>/dev/null | tr -d '\r')
if grep -qF "\"$(winpath "$inst")\\uninstall.exe\" /S" <<<"$reg"; then
  ok "Add/Remove Programs entry names the uninstaller"
else
  fail "Add/Remove Programs entry missing or wrong: $reg"
fi

# The logon task: Wine's schtasks creates tasks from XML only, so a recording stand-in
# (PanelTool.exe, which logs its command line) takes its place during the test and the
# command lines the installer and uninstaller run are checked instead.
check_task() { [ -n "$recorder" ] && grep -qF -- "$1" "$sys32/schtasks.log" 2>/dev/null; }
if [ -n "$recorder" ]; then
  task_cmd="/Create /F /TN \"OrvexDriver\" /TR \"\\\"$(winpath "$inst")\\OrvexDriver.exe\\\"\" /SC ONLOGON /RL HIGHEST /IT"
  check_task "$task_cmd" && ok "logon task: schtasks $task_cmd" || { fail "logon task not created as: schtasks $task_cmd"; cat "$sys32/schtasks.log" 2>/dev/null; }
else
  note "the logon task (no recording stand-in for schtasks.exe)"
fi

# 3. A running driver is stopped by the uninstaller before its files go.
driver_pid=""
if [ -f "$inst/OrvexDriver.exe" ]; then
  ("$wine_run" "$inst/OrvexDriver.exe" </dev/null >/dev/null 2>&1) &
  driver_pid=$!
  sleep 3
  kill -0 "$driver_pid" 2>/dev/null || { note "the driver ended by itself before the uninstall"; driver_pid=""; }
else
  note "stopping a running driver (OrvexDriver.exe not built yet)"
fi

# 4. Silent uninstall. NSIS uninstallers copy themselves away and return at once; _?= makes
# this one run in place and wait, which also leaves uninstall.exe itself behind.
echo "keep me" >"$inst/notes.txt"              # the user's own file: must survive
wine "$inst/uninstall.exe" /S _?=$(winpath "$inst")
rc=$?
[ $rc -eq 0 ] && ok "silent uninstall exit code 0" || fail "silent uninstall exit code $rc"
left=$(cd "$inst" && find . -type f ! -name uninstall.exe ! -name notes.txt ! -name Quorin.ini | sort | tr '\n' ' ')
[ -z "$left" ] && ok "installed files removed" || fail "left behind: $left"
[ -f "$inst/notes.txt" ] && ok "the user's own file kept" || fail "the user's own file was deleted"
cmp -s "$work/Quorin.ini.before" "$inst/Quorin.ini" && ok "the user's settings (Quorin.ini) kept" || fail "Quorin.ini was removed or changed"
[ ! -e "$start_menu/CfgAmend.lnk" ] && ok "the editor's Start-menu entry removed" || fail "the editor's Start-menu entry is still there"
[ ! -e "$start_menu" ] && ok "Start-menu entry removed" || fail "Start-menu folder still there"
if wine reg query "$uninst_key" >/dev/null 2>&1; then fail "Add/Remove Programs entry still there"; else ok "Add/Remove Programs entry removed"; fi
if [ -n "$recorder" ]; then
  check_task '/Delete /F /TN "OrvexDriver"' && ok "logon task deleted" || fail "the uninstaller did not delete the logon task"
fi
if [ -n "$driver_pid" ]; then
  for _ in $(seq 50); do kill -0 "$driver_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$driver_pid" 2>/dev/null; then
    fail "the running driver was not stopped"
    kill_tree "$driver_pid"
  else
    ok "the running driver was stopped"
  fi
fi

# Nothing is left: the folder is removed when the user's file goes too.
rm -f "$inst/notes.txt" "$inst/uninstall.exe" "$inst/Quorin.ini"
rmdir "$inst" "$work/Program Files" 2>/dev/null

if [ $failures -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "installer: all checks passed"
