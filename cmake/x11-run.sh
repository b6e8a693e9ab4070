#!/bin/bash
# Runs a native Qt program on an X display of its own (Xvfb, ended afterwards), so it gets the
# platform plugin, style and fonts the Linux build gets on a desktop; the offscreen plugin has
# a font of its own.
#   x11-run.sh PROGRAM [ARGS...]
set -u
. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../scripts/lib.sh"
start_xvfb || { echo "x11-run.sh: Xvfb did not start" >&2; exit 1; }
QT_QPA_PLATFORM=xcb "$@"
rc=$?
kill "$XVFB_PID" 2>/dev/null
exit $rc
