#!/bin/bash
# Builds the NSIS setup from an installation folder:
#   build_nsis.sh [--zlib] [--script NSI] x86|x64 DIST_DIR HELPER_EXE ICON VERSION OUT.exe
# x86 is the shipped setup (the programs are 32-bit); x64 the same setup with the 64-bit stub, which
# is what the tests run under a 64-bit-only Wine. With ORVEX_SIGN_CERT or ORVEX_SIGN_KEY set, the
# setup and the uninstaller it embeds are signed (scripts/sign.sh); the files it packs must already
# be signed by then (the build signs them first). MAKENSIS names makensis when it is not on PATH.
#   --zlib        zlib instead of the shipped solid LZMA: the same files, packed in a fraction of
#                 the time (tests)
#   --script NSI  another script than orvex.nsi, such as an earlier version of it (tests)
#
# The setup packs every file of the folder and its uninstaller removes those: the file list is
# written here from DIST_DIR, as build_msi.sh writes the package's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
nsi=$here/orvex.nsi
defines=()
while [ $# -gt 0 ]; do
  case $1 in
    --zlib) defines+=("-XSetCompressor /FINAL zlib"); shift ;;
    --script) nsi=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 6 ] || { echo "usage: build_nsis.sh [--zlib] [--script NSI] x86|x64 DIST_DIR HELPER_EXE ICON VERSION OUT.exe" >&2; exit 2; }
arch=$1 dist=$2 helper=$3 icon=$4 version=$5 out=$6
case "$arch" in
  x86) ;;
  x64) defines+=(-DTARGET_AMD64) ;;
  *) echo "build_nsis.sh: arch must be x86 or x64" >&2; exit 2 ;;
esac
dist=$(cd "$dist" && pwd)
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")

stage=$(mktemp -d "${out%.exe}.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT

# The file list, as two macros. NSIS strings double a "$"; a quote or a line end cannot be in one.
nl=$'\n'
[ -z "$(find "$dist" -name '*"*' -o -name "*$nl*")" ] || { echo "build_nsis.sh: $dist holds a name NSIS cannot pack" >&2; exit 1; }
nsis_path() { local p=${1//\$/\$\$}; printf '%s' "${p//\//\\}"; }
files=0
install_dir() {  # install_dir RELATIVE_DIR: its files into the same folder under $INSTDIR, then its subfolders'
  local rel=$1 f
  local names=() subs=()
  for f in "$dist/$rel"*; do
    if [ -d "$f" ]; then subs+=("$rel${f##*/}/"); elif [ -f "$f" ]; then names+=("$rel${f##*/}"); fi
  done
  if [ ${#names[@]} -gt 0 ]; then
    echo "  SetOutPath \"\$INSTDIR$(nsis_path "${rel:+/${rel%/}}")\""
    for f in "${names[@]}"; do echo "  File \"\${DIST_DIR}$(nsis_path "/$f")\""; done
    files=$((files + ${#names[@]}))
  fi
  for f in "${subs[@]}"; do install_dir "$f"; done
}
uninstall_dir() {  # uninstall_dir RELATIVE_DIR: its files, its subfolders, each subfolder itself
  local rel=$1 f delete=Delete
  # The folder's own files may be held by a driver that could not be ended: they go at the next
  # restart. A subfolder's files (the menu pictures) go now; one the user added keeps its folder.
  [ -z "$rel" ] && delete="Delete /REBOOTOK"
  for f in "$dist/$rel"*; do
    if [ -f "$f" ]; then echo "  $delete \"\$INSTDIR$(nsis_path "/$rel${f##*/}")\""; fi
  done
  for f in "$dist/$rel"*; do
    if [ -d "$f" ]; then uninstall_dir "$rel${f##*/}/"; echo "  RMDir \"\$INSTDIR$(nsis_path "/$rel${f##*/}")\""; fi
  done
}
{
  echo '!macro InstallFiles'
  install_dir ""
  echo '  SetOutPath "$INSTDIR"'
  echo '!macroend'
  echo '!macro UninstallFiles'
  uninstall_dir ""
  echo '!macroend'
} >"$stage/files.nsh"
[ $files -gt 0 ] || { echo "build_nsis.sh: $dist holds no files" >&2; exit 1; }

[ -n "$icon" ] && defines+=(-DICON="$icon")
if [ -n "${ORVEX_SIGN_CERT:-}" ] || [ -n "${ORVEX_SIGN_KEY:-}" ]; then
  defines+=(-DSIGN_CMD="$root/scripts/sign.sh")
fi
"${MAKENSIS:-makensis}" -V2 "${defines[@]}" -DDIST_DIR="$dist" -DFILE_LIST="$stage/files.nsh" -DHELPER="$helper" \
  -DVERSION="$version" -DOUTFILE="$out" "$nsi"
echo "build_nsis.sh: $out ($arch, $version, $files files)"
