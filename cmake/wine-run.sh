#!/bin/bash
# Runs a Windows test program under wine64 with this build tree's own Wine prefix.
#   wine-run.sh PROGRAM [ARGS...]   run it, passing its exit code through
#   wine-run.sh --stop [BUILD_DIR [KIND...]]  stop the prefixes' servers and the Xvfb this runner
#                                   started (only the KINDs named, when given)
#   wine-run.sh --servers [BUILD_DIR]  print "KIND PID" for each of them that runs now; KIND is
#                                   wineprefix, wineprefix-null or xvfb
# ORVEX_WINE names the loader (default wine64; the emulated 32-bit guest gives its 32-bit loader,
# which hands 64-bit programs on to wine64). ORVEX_WINE_PREFIX_TEMPLATE names a ready prefix that
# a new one is copied from instead of being made (the guest takes minutes to make one).
# ORVEX_WINE_GRAPHICS=null selects a second prefix on Wine's null graphics driver (no display).
# ORVEX_QTEST_LOG=1: the program is a QTest suite. Without a console QTest writes its log to the
# debugger (OutputDebugString), so it is sent to a file and printed when the program ends.
set -u
. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../scripts/lib.sh"
WINE=${ORVEX_WINE:-/usr/lib/wine/wine64}
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
[ -x "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver64

find_build_dir() {  # the folder holding CMakeCache.txt above $1
  local d; d=$(cd "$(dirname "$1")" 2>/dev/null && pwd) || return 1
  while [ "$d" != "/" ]; do
    [ -f "$d/CMakeCache.txt" ] && { echo "$d"; return 0; }
    d=$(dirname "$d")
  done
  return 1
}

# winemenubuilder off: a shortcut an installer makes must not become a desktop menu file of this machine.
# ORVEX_WINEDEBUG: Wine's debug channels for a test that reads a trace (the relay of a start-up).
export WINEARCH=win64 WINEDEBUG=${ORVEX_WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

servers_running() {  # BUILD_DIR
  local pre pid
  for pre in wineprefix wineprefix-null; do
    pid=$(prefix_pid "$1/$pre" wineserver) && echo "$pre $pid"
  done
  if [ -f "$1/wine-xvfb.pid" ]; then
    pid=$(cat "$1/wine-xvfb.pid")
    kill -0 "$pid" 2>/dev/null && echo "xvfb $pid"
  fi
  return 0
}

if [ "${1:-}" = "--servers" ]; then
  servers_running "$(cd "${2:-.}" && pwd)"
  exit 0
fi

if [ "${1:-}" = "--stop" ]; then
  build=$(cd "${2:-.}" && pwd)
  shift $(( $# < 2 ? $# : 2 ))
  kinds=${*:-wineprefix wineprefix-null xvfb}
  for kind in $kinds; do
    case $kind in
      wineprefix|wineprefix-null)
        [ -d "$build/$kind" ] || continue
        pid=$(prefix_pid "$build/$kind" wineserver) || pid=""
        # The server ends its prefix's programs first; then it is gone, or ended by its pid.
        WINEPREFIX=$build/$kind "$WINESERVER" -k >/dev/null 2>&1
        if [ -n "$pid" ]; then
          wait_for 5 process_ended "$pid" || kill "$pid" 2>/dev/null
        fi ;;
      xvfb)
        if [ -f "$build/wine-xvfb.pid" ]; then
          kill "$(cat "$build/wine-xvfb.pid")" 2>/dev/null
          rm -f "$build/wine-xvfb.pid" "$build/wine-xvfb.display"
        fi ;;
    esac
  done
  exit 0
fi

prog=$1; shift
build=${ORVEX_BUILD_DIR:-$(find_build_dir "$prog" || find_build_dir "$(pwd)/x" || pwd)}
mode=${ORVEX_WINE_GRAPHICS:-x11}
if [ "$mode" = null ]; then
  export WINEPREFIX=$build/wineprefix-null
  unset DISPLAY
else
  export WINEPREFIX=$build/wineprefix
fi

exec 9>"$build/.wine-run.lock"
flock 9
if [ "$mode" != null ] && [ -z "${DISPLAY:-}" ]; then
  # Our own Xvfb, kept for the build tree's life: Wine's desktop process outlives one test.
  if [ -f "$build/wine-xvfb.pid" ] && kill -0 "$(cat "$build/wine-xvfb.pid")" 2>/dev/null; then
    export DISPLAY=$(cat "$build/wine-xvfb.display")
  else
    start_xvfb || { echo "wine-run.sh: Xvfb did not start" >&2; exit 1; }
    echo "$XVFB_PID" >"$build/wine-xvfb.pid"
    echo "$DISPLAY" >"$build/wine-xvfb.display"
  fi
fi
if [ ! -f "$WINEPREFIX/.orvex-ready" ]; then
  mkdir -p "$WINEPREFIX"
  if [ -n "${ORVEX_WINE_PREFIX_TEMPLATE:-}" ]; then
    cp -a "$ORVEX_WINE_PREFIX_TEMPLATE/." "$WINEPREFIX/"
    chown -R "$(id -u):$(id -g)" "$WINEPREFIX"
  fi
  "$WINE" wineboot -i </dev/null >/dev/null 2>&1
  if [ "$mode" = null ]; then
    "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
  else
    # Xvfb runs no window manager: unmanaged windows spare every hidden window a 2 s wait for one.
    "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
  fi
  "$WINESERVER" -w
  touch "$WINEPREFIX/.orvex-ready"
fi
# Wine's own fonts (fonts-wine), above all Tahoma, which Windows' dialog font "MS Shell Dlg 2"
# names: this Wine does not read them where the package puts them, so each prefix's Fonts
# folder gets a copy. Without Tahoma, Qt takes the first Latin family it finds for the editor.
for f in /usr/share/wine/fonts/*.ttf; do
  [ -e "$f" ] && [ ! -e "$WINEPREFIX/drive_c/windows/Fonts/${f##*/}" ] &&
    cp "$f" "$WINEPREFIX/drive_c/windows/Fonts/"
done
# A persistent, detached server: otherwise Wine's background processes hold the
# test's output pipe open and every test waits seconds for it to close.
setsid "$WINESERVER" -p </dev/null >/dev/null 2>&1
setsid "$WINE" wineboot </dev/null >/dev/null 2>&1
flock -u 9
exec 9>&-

if [ "${ORVEX_QTEST_LOG:-}" = 1 ]; then
  log=$(mktemp "${TMPDIR:-/tmp}/qtest.XXXXXX")
  "$WINE" "$prog" "$@" -o "$(winpath "$log"),txt"
  rc=$?
  cat "$log"
  rm -f "$log"
  exit $rc
fi
"$WINE" "$prog" "$@"
