#!/bin/bash
# Runs a test program the way a teacher runs the suite: as a user whom file rights bind.
#   run-unprivileged.sh [--wine] PROGRAM [ARGS...]
# As root (how CI runs) the program runs as $ORVEX_TEST_USER (default nobody); as anyone else,
# as that user. The program is copied into a folder of that user's, which also holds its home
# and temporary folder, so it runs from any build tree, whoever may read it.
#
# Before it starts, one folder per combination of rights is laid out and named in
# CFGAMEND_RIGHTS_FIXTURE, each holding a Quorin.ini with a section of the tool's own:
#   open-file-open-folder  closed-file-open-folder  open-file-closed-folder  closed-file-closed-folder
# An open folder belongs to the user; a closed one is read-only and, as root, root's (like the
# installation folder); an open file may be written by everyone, a closed one is read-only.
#
# --wine runs it under wine64 through cmake/wine-run.sh, with a Wine prefix the user owns (Wine
# refuses another user's prefix), kept in the temporary folder between runs of the same build
# tree; its server, and an Xvfb it had to start, are stopped when the program ends.
set -u
here=$(cd "$(dirname "$0")" && pwd)
wine=""
if [ "${1:-}" = --wine ]; then wine=1; shift; fi
prog=$1; shift

. "$here/../scripts/lib.sh"
user=$TEST_USER

work=$(mktemp -d "${TMPDIR:-/tmp}/orvex-unprivileged.XXXXXX")
chmod 755 "$work"
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/home" "$work/tmp" "$work/bin" "$work/rights"
cp "$prog" "$work/bin/"
run=$work/bin/$(basename "$prog")

ini=$'[Quorin_Config]\r\nLanguage=3\r\n; the tool\'s own comment\r\n[Other]\r\nforeign=kept\r\n'
for file in open closed; do
  for folder in open closed; do
    d=$work/rights/$file-file-$folder-folder
    mkdir "$d"
    printf '%s' "$ini" >"$d/Quorin.ini"
    if [ $file = open ]; then chmod 666 "$d/Quorin.ini"; else chmod 444 "$d/Quorin.ini"; fi
    if [ $folder = open ]; then chmod 755 "$d"; [ "$(id -u)" -eq 0 ] && chown "$user" "$d"; fi
  done
done
[ "$(id -u)" -eq 0 ] && chown -R "$user" "$work/home" "$work/tmp" "$work/bin"
# Closed last: their files are in place.
chmod 555 "$work"/rights/*-closed-folder

if [ -z "$wine" ]; then
  as_test_user env HOME="$work/home" TMPDIR="$work/tmp" QT_QPA_PLATFORM=offscreen \
    CFGAMEND_RIGHTS_FIXTURE="$work/rights" "$run" "$@"
  exit $?
fi

# The prefix outlives this run (making one takes about ten seconds); one per build tree and user.
key=$(printf '%s' "${ORVEX_BUILD_DIR:-$prog}" | sha256sum | cut -c1-10)
cache=${TMPDIR:-/tmp}/orvex-wine-$user-$key
if [ ! -d "$cache" ]; then
  mkdir -p "$cache"
  [ "$(id -u)" -eq 0 ] && chown "$user" "$cache"
fi
copy_wine_runner "$work"
as_test_user env HOME="$cache" ORVEX_BUILD_DIR="$cache" CFGAMEND_RIGHTS_FIXTURE="$(winpath "$work/rights")" \
  bash "$work/cmake/wine-run.sh" "$run" "$@"
rc=$?
as_test_user env HOME="$cache" bash "$work/cmake/wine-run.sh" --stop "$cache"
exit $rc
