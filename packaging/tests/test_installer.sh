#!/bin/bash
# Installs, upgrades, reinstalls, downgrades and removes one of the two installers silently under
# Wine, in a Wine prefix of its own, and checks each time what lies on disk, in the registry and
# in the Start menu against expected_contents.txt, the one list both installers answer to.
#   test_installer.sh nsis|msi WORK_DIR
# The rest comes from the environment CTest sets (see CMakeLists.txt):
#   T_WINE_RUN T_DIST T_HELPER T_STANDINS T_VERSION T_ICON (the test build's), MAKENSIS
#   T_ARCH (x64, the default, or x86) T_SHIPPED (with x86: the shipped build's folder)
# With x64 the packages are 64-bit variants made here from the x86_64 build (this machine's Wine
# runs 64-bit programs only), a new one (T_VERSION) and an older one (0.9.0) whose language texts
# differ. With x86 (in the emulated 32-bit guest) the new one is the shipped OrvexSetup.exe or
# OrvexSetup.msi itself, and the older and the rebuilt ones are made as the shipped build makes it.
# T_NSI may name another NSIS script, such as an earlier version of orvex.nsi, to show which
# checks it fails (with T_UPGRADE_NAMES_FOLDER=1 the upgrade names the installed folder, for a
# script that cannot find it by itself).
set -u
kind=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
: "${T_WINE_RUN:?}" "${T_DIST:?}" "${T_HELPER:?}" "${T_STANDINS:?}" "${T_VERSION:?}" "${T_ICON:?}"
old_version=0.9.0
arch=${T_ARCH:-x64}

. "$here/../../scripts/lib.sh"
. "$here/installer_lib.sh"
check() { local what=$1; shift; if "$@"; then ok "$what"; else fail "$what"; fi; }
now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
export ORVEX_BUILD_DIR=$work             # cmake/wine-run.sh: a prefix (and Xvfb) of this test's own
export ORVEX_WINE_GRAPHICS=x11
prefix=$work/wineprefix
# The helper's log and what it keeps between steps: where only administrators and SYSTEM write.
setup_dir=$prefix/drive_c/ProgramData/Orvex/Setup
setup_log=$setup_dir/OrvexSetup.log
wine() { "$T_WINE_RUN" "$@" </dev/null; }
xvfb_pid=""
cleanup() {
  "$T_WINE_RUN" --stop "$work" >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  # A display of this test's own (scripts/test.sh gives one display to all).
  start_xvfb || { echo "FAIL: Xvfb did not start"; exit 1; }
  xvfb_pid=$XVFB_PID
fi

# Wine cuts exit codes to 8 bits on their way out (1603 becomes 67): the program runs from a
# batch file that prints the whole code. run_full VAR PROGRAM ARGS... (ARGS go in as written).
run_full() {
  local var=$1; shift
  printf '@echo off\r\nstart "" /wait %s\r\necho ORVEX_EXIT=%%ERRORLEVEL%%\r\n' "$*" >"$work/run.cmd"
  local out; out=$(wine cmd /c "$(winpath "$work/run.cmd")" 2>/dev/null | tr -d '\r')
  local code; code=$(sed -n 's/^ORVEX_EXIT=//p' <<<"$out")
  printf -v "$var" '%s' "${code:-none}"
}

# ---- The packages ------------------------------------------------------------------------------
old_dist=$work/dist-$old_version
cp -r "$T_DIST" "$old_dist"
python3 "$here/langfile.py" retext "$old_dist/OrvexDriver_language.ini" "Calibration" "Calibration (old)"
case $kind in
  nsis) new_pkg=$work/OrvexSetup64-$T_VERSION.exe old_pkg=$work/OrvexSetup64-$old_version.exe ;;
  msi) new_pkg=$work/OrvexSetup64-$T_VERSION.msi old_pkg=$work/OrvexSetup64-$old_version.msi ;;
  *) echo "usage: test_installer.sh nsis|msi WORK_DIR"; exit 2 ;;
esac
build() {  # build VERSION DIST OUT
  build_test_package "$kind" "$2" "$T_HELPER" "$T_ICON" "$1" "$3" >"$work/build-$kind.log" 2>&1 ||
    { cat "$work/build-$kind.log"; return 1; }
}
if [ "$arch" = x86 ]; then
  new_pkg=$T_SHIPPED/OrvexSetup.${new_pkg##*.}
  [ -f "$new_pkg" ] || { echo "FAIL: no shipped package $new_pkg"; exit 1; }
else
  build "$T_VERSION" "$T_DIST" "$new_pkg" || { echo "FAIL: the $kind package ($T_VERSION) was not built"; exit 1; }
fi
build "$old_version" "$old_dist" "$old_pkg" || { echo "FAIL: the $kind package ($old_version) was not built"; exit 1; }
# The same version built once more (a package rebuilt: another product code).
again_pkg=${new_pkg%.*}-rebuilt.${new_pkg##*.}
build "$T_VERSION" "$T_DIST" "$again_pkg" || { echo "FAIL: the $kind package ($T_VERSION, rebuilt) was not built"; exit 1; }
ok "$kind packages built: $(stat -c %s "$new_pkg") bytes ($arch)"

# The first installation goes into a folder that is not the default: the upgrade must find it.
inst_win='C:\Orvex Test\Orvex Whiteboard'
inst=$prefix/drive_c/Orvex\ Test/Orvex\ Whiteboard
if [ "$kind" = nsis ]; then
  # NSIS takes /D= last and unquoted, spaces and all.
  install() { run_full "$1" "\"$(winpath "$2")\"" /S "${3:-}"; }
  install_first() { install "$1" "$2" "/D=$inst_win"; }
  uninstall() { run_full "$1" "\"$inst_win\\uninstall.exe\"" /S "_?=$inst_win"; }
  menu=$prefix/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Orvex\ Whiteboard
else
  install() { run_full "$1" msiexec /i "\"$(winpath "$2")\"" /qn /l*v "\"$(winpath "$work/msiexec-$(basename "$2").log")\"" "${3:-}"; }
  install_first() { install "$1" "$2" "INSTALLDIR=\"$inst_win\""; }
  uninstall() { run_full "$1" msiexec /x "\"$(winpath "${2:-$again_pkg}")\"" /qn /l*v "\"$(winpath "$work/msiexec-remove.log")\""; }
  # Wine keeps even a per-machine package's Start menu per user.
  menu=$prefix/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Orvex\ Whiteboard
fi

# ---- The prefix: schtasks.exe replaced by a recorder --------------------------------------------
wine cmd /c ver >/dev/null 2>&1     # creates the prefix
use_schtasks_recorder "$prefix" "$T_STANDINS/PanelTool.exe" wine
task_log=$TASK_LOG
# The message peer, with its record in this test's folder.
mkdir -p "$work/peer"
cp "$T_STANDINS/OrvexPeer.exe" "$work/peer/"
peer_log=$work/peer/OrvexPeer.log

# ---- Helpers for the checks -----------------------------------------------------------------------
# What a 32-bit installer writes under HKLM\Software, 64-bit Windows keeps in its 32-bit view.
wow=""; pf="Program Files"
[ "$arch" = x86 ] && { wow='Wow6432Node\'; pf="Program Files (x86)"; }
# The uninstall entries of the product: lines "KEY<TAB>NAME<TAB>VALUE" from the registry's export.
arp_entries() {
  rm -f "$work/arp.reg"
  wine regedit /E "$(winpath "$work/arp.reg")" "HKEY_LOCAL_MACHINE\\Software\\${wow}Microsoft\\Windows\\CurrentVersion\\Uninstall" >/dev/null 2>&1
  [ -f "$work/arp.reg" ] || return 0
  iconv -f UTF-16 -t UTF-8 "$work/arp.reg" | tr -d '\r' | awk '
    /^\[/ { key = $0; next }
    /^"/ { i = index($0, "\"="); name = substr($0, 2, i - 2); value = substr($0, i + 2)
           if (value ~ /^".*"$/) { value = substr(value, 2, length(value) - 2); gsub(/\\\\/, "\\", value) }
           vals[key, name] = value; names[key] = names[key] SUBSEP name }
    END { for (k in names) if (vals[k, "DisplayName"] == "Orvex Whiteboard") {
            n = split(names[k], list, SUBSEP); for (j = 2; j <= n; ++j) print k "\t" list[j] "\t" vals[k, list[j]] } }'
}
arp_count() { arp_entries | cut -f1 | sort -u | grep -c .; }

# A shortcut names a path as UTF-16 or 8-bit text; its working folder as a counted UTF-16 string
# (Wine counts the closing NUL too: either count is taken).
hex_of() { od -An -tx1 -v "$1" | tr -d ' \n'; }
utf16_hex() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 | tr -d ' \n'; }
counted_utf16() { printf '%02x%02x' $(($2 & 255)) $(($2 >> 8)); utf16_hex "$1"; }
lnk_names() {  # lnk_names FILE PATH: the shortcut holds PATH (case as written)
  local h; h=$(hex_of "$1")
  grep -qi -e "$(utf16_hex "$2")" -e "$(printf '%s' "$2" | od -An -tx1 | tr -d ' \n')" <<<"$h"
}
lnk_workdir() {  # the folder as written, or with a closing backslash (as Windows Installer writes it)
  local h d; h=$(hex_of "$1")
  for d in "$2" "$2\\"; do
    grep -qi -e "$(counted_utf16 "$d" ${#d})" -e "$(counted_utf16 "$d" $(( ${#d} + 1 )))0000" <<<"$h" && return 0
  done
  return 1
}

# check_contents VERSION DIST: the installed state against expected_contents.txt.
check_contents() {
  local version=$1 dist=$2 line kind_of fields
  local extras=()
  while IFS= read -r line; do
    case $line in ''|'#'*) continue ;; esac
    case $line in
      nsis:*) [ "$kind" = nsis ] || continue; line=${line#nsis:} ;;
      msi:*) [ "$kind" = msi ] || continue; line=${line#msi:} ;;
    esac
    line=${line//<dir>/$inst_win}
    line=${line//<version>/$version}
    IFS=$'\t' read -r -a fields <<<"$line"
    case ${fields[0]} in
      file)
        if [ "${fields[1]}" = "<dist>" ]; then
          while IFS= read -r f; do
            [ "$f" = ./OrvexDriver_language.ini ] && continue  # checked with the selections
            cmp -s "$dist/$f" "$inst/$f" || fail "$f: not installed as built"
          done < <(cd "$dist" && find . -type f)
          (cd "$dist" && find . -type f) >>"$work/want.txt"
        else
          [ -f "$inst/${fields[1]}" ] || fail "${fields[1]}: not in the installation folder"
          echo "./${fields[1]}" >>"$work/want.txt"
        fi ;;
      shortcut)
        local lnk="$menu/${fields[1]}"
        if [ ! -f "$lnk" ]; then fail "Start menu: no ${fields[1]}"; continue; fi
        lnk_names "$lnk" "${fields[2]}" || fail "Start menu: ${fields[1]} does not start ${fields[2]}"
        [ -z "${fields[3]:-}" ] || lnk_workdir "$lnk" "${fields[3]}" || fail "Start menu: ${fields[1]} does not start in ${fields[3]}"
        extras+=("${fields[1]}") ;;
      arp)
        local got; got=$(arp_entries | awk -F'\t' -v n="${fields[1]}" '$2 == n { print $3 }')
        if [ "${fields[2]}" = "*" ]; then [ -n "$got" ] || fail "uninstall entry: no ${fields[1]}"
        elif [ "$got" != "${fields[2]}" ]; then fail "uninstall entry: ${fields[1]} is '$got', not '${fields[2]}'"; fi ;;
      task)
        grep -qF -- "schtasks.exe\" ${fields[1]}" "$task_log" 2>/dev/null || fail "logon task: no call 'schtasks ${fields[1]}'" ;;
      taskxml)
        # The definition the helper handed to schtasks, read back as the XML it is (UTF-16).
        local xml; xml=$(iconv -f UTF-16 -t UTF-8 "$setup_dir/OrvexDriver.task.xml" 2>/dev/null | tr -d '\r')
        grep -qF -- "${fields[1]}" <<<"$xml" || fail "logon task definition: no ${fields[1]}"
        [ -z "${fields[2]:-}" ] || ! grep -qF -- "${fields[2]}" <<<"$xml" || fail "logon task definition: ${fields[2]}" ;;
      log)
        grep -qF -- "${fields[1]}" "$setup_log" 2>/dev/null || fail "setup log: no '${fields[1]}'" ;;
      acl)
        grep -qF -- "${fields[1]}" "$setup_log" 2>/dev/null || fail "access list: no '${fields[1]}' in the setup log"
        # What Wine shows of it: the list set on a file maps onto its Unix mode (Users: the group),
        # read and write, no execute.
        local mode; mode=$(stat -c %A "$inst/Quorin.ini" 2>/dev/null)
        [ "${mode:4:2}" = rw ] || fail "Quorin.ini: the group may not read and write ($mode)" ;;
    esac
  done <"$here/expected_contents.txt"
  # Nothing else in the folder but what the user put there.
  sort -u "$work/want.txt" -o "$work/want.txt"
  (cd "$inst" && find . -type f ! -path ./bk/bk-user.png | sort) >"$work/got.txt"
  diff -u "$work/want.txt" "$work/got.txt" >"$work/layout.diff" || { fail "installation folder (- missing, + extra):"; cat "$work/layout.diff"; }
  rm -f "$work/want.txt"
  local menu_extra; menu_extra=$(cd "$menu" 2>/dev/null && ls -A | grep -vxF -f <(printf '%s\n' "${extras[@]}"))
  [ -z "$menu_extra" ] || fail "Start menu: more than expected: $menu_extra"
  [ "$(arp_count)" = 1 ] || fail "uninstall entries: $(arp_count), not 1"
}

driver_window() { wine "$work/peer/OrvexPeer.exe" post 0 0 0 >/dev/null 2>&1; }  # 0: the driver's window is there
log_has() { grep -qF -- "$2" "$1" 2>/dev/null; }
no_driver() { ! driver_window; }

# ---- 0. A folder that cannot get the installation's rights: the installation fails, and says so ----
# A drive's root or a folder of the system must never get the folder's access list; the step that
# sets it is one a promise depends on, so the installation fails instead of going on without it.
# (NSIS itself refuses a drive's root and falls back to its default: it is given ProgramData.)
if [ "$kind" = nsis ]; then refused='C:\ProgramData'; install rc "$new_pkg" "/D=$refused"
else refused='C:\'; install rc "$new_pkg" "INSTALLDIR=$refused"; fi
[ "$rc" != 0 ] && [ "$rc" != none ] && ok "install into $refused refused: exit code $rc" || fail "install into $refused: exit code $rc"
log_has "$setup_log" "is a drive or a folder of the system" && ok "the helper's log says why" || fail "no reason in the setup log"
[ ! -e "$prefix/drive_c/OrvexDriver.exe" ] && [ ! -e "$prefix/drive_c/ProgramData/OrvexDriver.exe" ] && [ "$(arp_count)" = 0 ] &&
  ok "nothing installed, no uninstall entry" ||
  fail "a refused installation left files or an uninstall entry"

# ---- 1. A first installation (the older version) -------------------------------------------------
t0=$(now); install_first rc "$old_pkg"; t1=$(now)
[ "$rc" = 0 ] && ok "install $old_version: exit code 0 ($(seconds $t0 $t1) s)" || fail "install $old_version: exit code $rc"
fail_before=$failures
check_contents "$old_version" "$old_dist"
cmp -s "$old_dist/OrvexDriver_language.ini" "$inst/OrvexDriver_language.ini" || fail "the language file is not the shipped one"
[ -f "$inst/Quorin.ini" ] && [ ! -s "$inst/Quorin.ini" ] || fail "Quorin.ini is not created empty"
[ $failures = $fail_before ] && ok "installed as expected_contents.txt says"

# ---- 2. The user at work: choices made, a picture added, Quorin.ini edited, the driver running -----
python3 "$here/langfile.py" set "$inst/OrvexDriver_language.ini" LanguageSelect=1 InterfaceSelect=3 DriverSelectType=20502
cp "$T_DIST/bk/bk1.png" "$inst/bk/bk-user.png"
printf '[Quorin_Config]\r\nLanguage=1\r\n; the user\xe2\x80\x99s own line\r\n' >"$inst/Quorin.ini"
cp "$inst/Quorin.ini" "$work/Quorin.ini.before"
("$T_WINE_RUN" "$work/peer/OrvexPeer.exe" listen </dev/null >/dev/null 2>&1) &
wait_for 30 log_has "$peer_log" "ready OrvexDriver_IR" || fail "the message peer did not start"
("$T_WINE_RUN" "$inst/OrvexDriver.exe" </dev/null >/dev/null 2>&1) &
driver_job=$!
wait_for 30 driver_window && ok "the installed driver runs" || fail "the installed driver did not start"

# ---- 3. The upgrade, silently, while the driver runs -----------------------------------------------
: >"$setup_log"
# No folder given: it finds the installed one (T_UPGRADE_NAMES_FOLDER=1 names it, as /D= or INSTALLDIR=).
upgrade_args=""
[ "${T_UPGRADE_NAMES_FOLDER:-}" = 1 ] && { [ $kind = nsis ] && upgrade_args="/D=$inst_win" || upgrade_args="INSTALLDIR=\"$inst_win\""; }
tu=$(now); install rc "$new_pkg" "$upgrade_args"; t2=$(now)
[ "$rc" = 0 ] && ok "upgrade to $T_VERSION: exit code 0 ($(seconds $tu $t2) s)" || fail "upgrade: exit code $rc"
log_has "$peer_log" "msg Zuna-Lumaspan Whiteboard Command 1005 0" && log_has "$peer_log" "msg 2045 106 0" &&
  ok "the running driver ended through its Exit command (the peer got both exit notices)" ||
  fail "the running driver did not end through Exit: no exit notices in the peer's record"
log_has "$setup_log" "by force" && fail "the driver was ended by force"
wait_for 10 process_ended "$driver_job" && ok "the old driver's process ended" || fail "the old driver's process still runs"
wait_for 30 driver_window && ok "the driver runs again after the silent upgrade" || fail "no driver runs after the silent upgrade"
fail_before=$failures
check_contents "$T_VERSION" "$T_DIST"
why=$(python3 "$here/langfile.py" compare "$inst/OrvexDriver_language.ini" "$T_DIST/OrvexDriver_language.ini" \
      LanguageSelect=1 InterfaceSelect=3 DriverSelectType=20502) &&
  ok "the new language file: new texts, the user's selections kept" || fail "the language file after the upgrade: $why"
cmp -s "$work/Quorin.ini.before" "$inst/Quorin.ini" && ok "Quorin.ini kept byte for byte" || fail "Quorin.ini changed by the upgrade"
cmp -s "$T_DIST/bk/bk1.png" "$inst/bk/bk-user.png" && ok "the user's picture kept" || fail "the user's picture bk\\bk-user.png is gone or changed"
[ $failures = $fail_before ] && ok "upgraded as expected_contents.txt says, one uninstall entry"

# ---- 4. The same version again, rebuilt: it replaces the installed one, still one entry -----------------
install rc "$again_pkg"
[ "$rc" = 0 ] && ok "reinstall of $T_VERSION (a rebuilt package): exit code 0" || fail "reinstall: exit code $rc"
[ "$(arp_count)" = 1 ] && ok "one uninstall entry after the reinstall" || fail "uninstall entries after the reinstall: $(arp_count)"
wait_for 30 driver_window || fail "no driver runs after the reinstall"

# ---- 5. A downgrade is refused ----------------------------------------------------------------------
install rc "$old_pkg"
[ "$rc" = 1603 ] && ok "downgrade to $old_version refused with 1603" || fail "downgrade: exit code $rc, not 1603"
arp_entries | grep -qP "\tDisplayVersion\t$T_VERSION\$" && [ "$(arp_count)" = 1 ] && ok "the installed version stays $T_VERSION" ||
  fail "after the refused downgrade: $(arp_entries | grep DisplayVersion)"

# ---- 6. Removal -------------------------------------------------------------------------------------
echo "keep me" >"$inst/notes.txt"            # the user's own file
: >"$task_log.before"; cp "$task_log" "$task_log.before" 2>/dev/null
: >"$peer_log"
t3=$(now); uninstall rc; t4=$(now)
[ "$rc" = 0 ] && ok "silent uninstall: exit code 0 ($(seconds $t3 $t4) s)" || fail "silent uninstall: exit code $rc"
# The peer records the notice as it handles it, which may come after the driver's window is gone.
wait_for 10 no_driver && wait_for 10 log_has "$peer_log" "msg 2045 106 0" && ok "the running driver ended through Exit before its files went" ||
  fail "the driver was not ended through Exit by the uninstall"
left=$(cd "$inst" 2>/dev/null && find . -type f ! -name Quorin.ini ! -name notes.txt ! -path ./bk/bk-user.png ! -name uninstall.exe | sort | tr '\n' ' ')
[ -z "$left" ] && ok "the installed files are gone" || fail "left behind: $left"
[ "$kind" = msi ] && [ -e "$inst/uninstall.exe" ] && fail "uninstall.exe in an MSI installation"
cmp -s "$work/Quorin.ini.before" "$inst/Quorin.ini" && ok "Quorin.ini stays" || fail "Quorin.ini was removed or changed"
[ -f "$inst/notes.txt" ] && [ -f "$inst/bk/bk-user.png" ] && ok "the user's own files stay" || fail "the user's own files were deleted"
[ ! -e "$menu" ] && ok "the Start-menu entries are gone" || fail "Start menu still holds: $(ls -A "$menu")"
[ "$(arp_count)" = 0 ] && ok "the uninstall entry is gone" || fail "uninstall entries left: $(arp_count)"
grep -qF 'schtasks.exe" /Delete /F /TN OrvexDriver' "$task_log" && ok "logon task deleted" || fail "the logon task was not deleted"
if [ "$kind" = msi ]; then
  wine reg query "HKLM\\Software\\${wow}Orvex" >/dev/null 2>&1 && fail "HKLM\\Software\\Orvex is still there" || ok "the vendor key is gone"
  # Nothing else of the product is left: the folder holds only what the user keeps.
  rm -f "$inst/notes.txt" "$inst/bk/bk-user.png"; rmdir "$inst/bk" 2>/dev/null
  [ "$(ls -A "$inst")" = Quorin.ini ] && ok "only Quorin.ini is left in the folder" || fail "the folder holds: $(ls -A "$inst")"

  # ---- 7. The properties for IT: no logon task, no Start-menu entries ---------------------------------
  : >"$task_log"
  install rc "$new_pkg" "NOLOGONTASK=1 NOSTARTMENU=1"
  [ "$rc" = 0 ] && ok "install with NOLOGONTASK=1 NOSTARTMENU=1: exit code 0" || fail "install with the properties: exit code $rc"
  grep -q '/Create' "$task_log" && fail "NOLOGONTASK=1 made a logon task" || ok "NOLOGONTASK=1: no logon task"
  [ ! -e "$menu" ] && ok "NOSTARTMENU=1: no Start-menu entries" || fail "NOSTARTMENU=1: Start menu holds $(ls -A "$menu")"
  [ -f "$prefix/drive_c/$pf/Orvex Whiteboard/OrvexDriver.exe" ] && ok "installed into the default folder, $pf\\Orvex Whiteboard" ||
    fail "the files are not in the default folder"
  uninstall rc "$new_pkg"
  [ "$rc" = 0 ] || fail "uninstall after the properties: exit code $rc"
fi

echo "figures ($kind, $arch under Wine): install $(seconds $t0 $t1) s, upgrade $(seconds $tu $t2) s, uninstall $(seconds $t3 $t4) s, package $(stat -c %s "$new_pkg") bytes"
if [ $failures -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "$kind installer: all checks passed"
