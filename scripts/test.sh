#!/bin/bash
# Installs what is needed, builds all three configurations and runs every test.
#   scripts/test.sh            everything
#   scripts/test.sh -R regex   only the tests whose names match (passed to ctest)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh

. scripts/lib.sh
XVFB_PID=""
cleanup() {
  for b in build/win64; do [ -d "$b" ] && cmake/wine-run.sh --stop "$root/$b"; done
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

# One display for the whole run when none is given (Wine's desktop lives as long as its server).
[ -n "${DISPLAY:-}" ] || start_xvfb

# The shipped build is signed, with a throwaway test CA made here (never a release identity):
# the tests verify every shipped file against it (Packages.Shipped).
packaging/tests/make_test_ca.sh build/test-ca >/dev/null
for preset in win32 win64 native; do
  cmake --preset $preset >/dev/null
  if [ $preset = win32 ]; then
    (. build/test-ca/env && cmake --build --preset $preset)
    osslsigncode verify -CAfile build/test-ca/ca.pem -TSA-CAfile build/test-ca/ca.pem -in build/win32/OrvexSetup.msi >/dev/null ||
      { echo "test.sh: build/win32/OrvexSetup.msi is not signed with the test CA"; exit 1; }
  else
    cmake --build --preset $preset
  fi
done

# The win32 tree is the shipped build: the win64 tree's tests read its files.
status=0
for preset in win64 native; do
  echo "== tests: $preset"
  ctest --preset $preset "$@" || status=1
done
exit $status
