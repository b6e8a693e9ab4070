#!/bin/bash
# The shipped 32-bit files as they ship: builds the shipped tree (signed with the test CA) and the
# i686 test tree (preset win32-tests: the suites that start the shipped files, with i686
# stand-ins), puts the shipped files into the test tree's installation folder, and runs those
# suites in the emulated 32-bit guest (scripts/win32-guest.sh), where Wine runs 32-bit programs.
#   scripts/test-win32.sh              every suite of the tree, then the demo (scripts/demo.sh)
#                                      on the shipped folder with the i686 stand-ins
#   scripts/test-win32.sh --demo       only the demo
#   scripts/test-win32.sh -R regex     only the tests whose names match (passed to ctest)
# The guest is set up once per machine (about 22 minutes, scripts/setup.sh --with-guest) and
# cached outside the clone. The trees are where build_dir puts them (ORVEX_WIN32_BUILD,
# ORVEX_WIN32_TESTS_BUILD), inside the checkout: the guest sees the checkout only.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh --with-guest
. scripts/lib.sh

shipped_build=$(build_dir win32) tree=$(build_dir win32-tests)
for t in "$shipped_build" "$tree"; do
  case $t/ in "$root"/*) ;; *) echo "test-win32: $t is not inside $root, which is all the guest sees"; exit 2 ;; esac
done
packaging/tests/make_test_ca.sh build/test-ca >/dev/null
(. build/test-ca/env && build_preset win32)
build_preset win32-tests
shipped=$shipped_build/dist

# The test tree's own products give way to the shipped ones, byte for byte.
cp -rp "$shipped/." "$tree/dist/"
diff -r "$shipped" "$tree/dist" >/dev/null || { echo "test-win32: $tree/dist is not the shipped folder"; exit 1; }
echo "== the files under test, from $shipped: $(cd "$shipped" && find . -type f | sort | tr '\n' ' ')"

job=$(mktemp)
trap 'rm -f "$job"' EXIT
{
  echo "cd $(printf %q "$root")"
  echo "shipped_build=$(printf %q "$shipped_build") tree=$(printf %q "$tree")"
  printf 'set --'; if [ $# -gt 0 ]; then printf ' %q' "$@"; fi; echo  # printf without arguments would give ''
  cat <<'EOF'
# The checkout and the test tree on the guest's own disk while the tests run: the host may go on
# changing the checkout, and Wine prefixes are thousands of small files. The shipped build is
# read where it is. The test records and logs go back to the shared folder afterwards.
# /var/tmp is the run's empty work disk: the installer scenarios alone make a dozen prefixes.
mount LABEL=orvexwork /var/tmp && chmod 1777 /var/tmp || exit 125
root=$(pwd) shared=/orvex-shared local=/var/tmp/orvex
mkdir -p "$shared" "$local"
mount --bind "$root" "$shared"
tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$local" -xf -
mkdir -p "$local${shipped_build#$root}" "$local${tree#$root}"
mount --bind "$shared${shipped_build#$root}" "$local${shipped_build#$root}"
[ -d "$shared/build/test-ca" ] && mkdir -p "$local/build" && cp -a "$shared/build/test-ca" "$local/build/"
tar -C "$shared${tree#$root}" --exclude='*.obj' --exclude='*.a' --exclude=wineprefix --exclude=wineprefix-null \
  --exclude='installer-test-*' --exclude=Testing --exclude=./guest-records -cf - . | tar -C "$local${tree#$root}" -xf -
mount --rbind "$local" "$root"
cd "$root"
. scripts/lib.sh
# Waits allow ten times longer (they still end as soon as what they wait for happens).
export ORVEX_WINE=/usr/lib/wine/wine ORVEX_WINE_PREFIX_TEMPLATE=/opt/wine-template TMPDIR=/var/tmp ORVEX_WAIT_SCALE=10
# Wine reads command lines in the locale's charset: the demo finds the editor by its Chinese title.
export LANG=C.UTF-8
echo "== guest: $(uname -srm), $(nproc) processors, $(/usr/lib/wine/wine --version)"
start_xvfb
t0=$(date +%s)
rc=0
if [ "${1:-}" != --demo ]; then
  test_preset win32-tests "$@"
  rc=$?
  echo "== guest: ctest took $(( $(date +%s) - t0 )) s"
fi
# The demo's session played by the shipped 32-bit driver: what the stand-ins record of it.
if [ $# = 0 ] || [ "$1" = --demo ]; then
  t0=$(date +%s)
  scripts/demo.sh "$tree" || { [ $rc = 0 ] && rc=1; }
  echo "== guest: the demo took $(( $(date +%s) - t0 )) s"
fi
cmake/wine-run.sh --stop "$tree" >/dev/null 2>&1
out=$shared${tree#$root}/guest-records
rm -rf "$out"; mkdir -p "$out"
[ -d "$tree/Testing" ] && cp -a "$tree/Testing" "$out/"
(cd "$tree" && find . -path '*/wineprefix*/drive_c/windows' -prune -o -type f \( -name '*.log' -o -name '*.xml' \) -size -4M -print |
  while read -r f; do mkdir -p "$out/$(dirname "$f")"; cp "$f" "$out/$f"; done)
exit $rc
EOF
} >"$job"
scripts/win32-guest.sh run "$root" "$job"
