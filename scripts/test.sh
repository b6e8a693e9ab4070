#!/bin/bash
# Installs what is needed, builds all three configurations and the i686 test tree, runs every
# test on this machine's Wine, then the shipped 32-bit files' suite and the demo in the emulated
# 32-bit guest (scripts/test-win32.sh).
#   scripts/test.sh            everything
#   scripts/test.sh -R regex   only the win64 and native tests whose names match (passed to
#                              ctest); the guest's suite then is scripts/test-win32.sh -R regex
# Build trees: build/win32, build/win64, build/native, or ORVEX_WIN32_BUILD, ORVEX_WIN64_BUILD,
# ORVEX_NATIVE_BUILD when set.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --with-guest

. scripts/lib.sh
b32=$(build_dir win32) b64=$(build_dir win64)
XVFB_PID=""
cleanup() {
  [ -d "$b64" ] && cmake/wine-run.sh --stop "$b64"
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

# One display for the whole run when none is given (Wine's desktop lives as long as its server).
[ -n "${DISPLAY:-}" ] || start_xvfb

# The shipped build is signed, with a throwaway test CA made here (never a release identity):
# the tests verify every shipped file against it (Packages.Shipped).
packaging/tests/make_test_ca.sh build/test-ca >/dev/null
(. build/test-ca/env && build_preset win32)
osslsigncode verify -CAfile build/test-ca/ca.pem -TSA-CAfile build/test-ca/ca.pem -in "$b32/OrvexSetup.msi" >/dev/null ||
  { echo "test.sh: $b32/OrvexSetup.msi is not signed with the test CA"; exit 1; }
build_preset win64
build_preset native
# The i686 test tree: the suites that start the shipped files, run in the guest below.
build_preset win32-tests

# The win32 tree is the shipped build: the win64 tree's tests read its files.
status=0
for preset in win64 native; do
  echo "== tests: $preset"
  test_preset $preset "$@" || status=1
done
if [ $# -eq 0 ]; then
  echo "== tests: the shipped 32-bit files, in the emulated guest"
  scripts/test-win32.sh || status=1
fi
exit $status
