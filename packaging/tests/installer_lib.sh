# What the installer scenarios share (test_installer.sh, e2e/installed_suite_test.sh); sourced
# after scripts/lib.sh, never run.

installer_lib_packaging=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# build_test_package nsis|msi DIST_DIR HELPER_EXE ICON VERSION OUT: the x64 variant of an installer
# (this machine's Wine runs 64-bit programs only), or with T_ARCH=x86 the shipped variant (in the
# emulated 32-bit guest), made by the build's own scripts. The NSIS setup is packed
# with zlib, not the shipped solid LZMA: the same files in a fraction of the time; T_NSI, when set,
# names the NSIS script (an earlier version of orvex.nsi, to show which checks it fails).
build_test_package() {
  local kind=$1; shift
  case $kind in
    nsis) "$installer_lib_packaging/nsis/build_nsis.sh" --zlib ${T_NSI:+--script "$T_NSI"} "${T_ARCH:-x64}" "$@" ;;
    msi) "$installer_lib_packaging/msi/build_msi.sh" "${T_ARCH:-x64}" "$@" ;;
    *) echo "build_test_package: no installer kind '$kind'" >&2; return 2 ;;
  esac
}

# use_schtasks_recorder PREFIX PANELTOOL_EXE WINE_COMMAND...: Wine's schtasks cannot make a logon
# task (/TR is not supported, and what /XML stores drops the principal, the triggers and the
# command): the stand-in PanelTool.exe, which records its command line, takes its place in the
# prefix, so a task is checked as the call the helper made. Sets TASK_LOG, that record. A 32-bit
# helper (T_ARCH=x86) runs the schtasks.exe of its own System32, which is SysWOW64.
use_schtasks_recorder() {
  local sys32=$1/drive_c/windows/system32 standin=$2
  [ "${T_ARCH:-x64}" = x86 ] && sys32=$1/drive_c/windows/syswow64
  shift 2
  cp "$standin" "$sys32/schtasks.exe"
  "$@" reg add 'HKCU\Software\Wine\DllOverrides' /v schtasks.exe /d native /f >/dev/null 2>&1
  TASK_LOG=$sys32/schtasks.log
}
