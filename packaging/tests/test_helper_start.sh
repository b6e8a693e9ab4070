#!/bin/bash
# The helper runs elevated from a temporary folder that holds other files too: before it loads a
# library, reads its command line or opens a file, it restricts the library search to System32.
# Read from Wine's relay trace of the helper's own calls (those whose return address lies in
# its image), in the order it made them.
#   test_helper_start.sh WORK_DIR      (T_WINE_RUN, T_HELPER from CTest)
set -u
work=$1
here=$(cd "$(dirname "$0")" && pwd)
: "${T_WINE_RUN:?}" "${T_HELPER:?}"
. "$here/../../scripts/lib.sh"
rm -rf "$work"; mkdir -p "$work"; work=$(cd "$work" && pwd)
export ORVEX_BUILD_DIR=$work ORVEX_WINE_GRAPHICS=null
trap '"$T_WINE_RUN" --stop "$work" >/dev/null 2>&1' EXIT

"$T_WINE_RUN" cmd /c ver </dev/null >/dev/null 2>&1   # the prefix
watched='kernel32.SetDefaultDllDirectories;kernel32.SetDllDirectoryW;kernel32.LoadLibraryW;kernel32.LoadLibraryExW'
watched+=';kernel32.LoadLibraryA;kernel32.LoadLibraryExA;kernel32.CreateFileW;kernel32.CreateProcessW;shell32.CommandLineToArgvW'
"$T_WINE_RUN" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /d "$watched" /f </dev/null >/dev/null 2>&1
cp "$T_HELPER" "$work/OrvexSetupHelper.exe"
ORVEX_WINEDEBUG=+relay "$T_WINE_RUN" "$work/OrvexSetupHelper.exe" stop-driver 'C:\Nowhere' </dev/null >/dev/null 2>"$work/trace.txt"

# Where its image lies: ImageBase and SizeOfImage of its optional header (PE32 or PE32+: the
# helper is 32-bit in the shipped build, 64-bit in the test build).
read -r base size < <(python3 - "$work/OrvexSetupHelper.exe" <<'EOF'
import struct, sys
image = open(sys.argv[1], 'rb').read()
opt = struct.unpack_from('<I', image, 0x3c)[0] + 24
plus = struct.unpack_from('<H', image, opt)[0] == 0x20b
base = struct.unpack_from('<Q', image, opt + 24)[0] if plus else struct.unpack_from('<I', image, opt + 28)[0]
print('%x %x' % (base, struct.unpack_from('<I', image, opt + 56)[0]))
EOF
)
[ -n "$base" ] && [ -n "$size" ] || { echo "FAIL: the helper's image is not readable"; exit 1; }
# The helper's own calls: "Call KERNEL32.Name(args) ret=ADDRESS" with ADDRESS inside its image.
lo=$((16#$base)) hi=$((16#$base + 16#$size))
re=':Call ([A-Za-z0-9]+\.[A-Za-z]+\(.*\)) ret=([0-9a-f]+)$'
while IFS= read -r line; do
  [[ $line =~ $re ]] || continue
  ret=$((16#${BASH_REMATCH[2]}))
  if [ $ret -ge $lo ] && [ $ret -lt $hi ]; then echo "${BASH_REMATCH[1]}"; fi
done <"$work/trace.txt" >"$work/calls.txt"
echo "the helper's first watched calls:"; head -5 "$work/calls.txt" | sed 's/^/  /'
first=$(head -1 "$work/calls.txt")
[ "$first" = "KERNEL32.SetDefaultDllDirectories(00000800)" ] && ok "first: SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)" ||
  fail "the first library, command-line or file call is '$first', not SetDefaultDllDirectories(00000800)"
grep -q 'CreateFileW' "$work/calls.txt" && ok "the trace holds its later file calls too (the log)" ||
  fail "no later call of the helper in the trace: the relay did not see it"
if [ $failures -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "helper start: all checks passed"
