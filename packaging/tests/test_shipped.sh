#!/bin/bash
# The shipped installers of the i686 build, read from outside:
#   test_shipped.sh contents WIN32_BUILD_DIR WORK_DIR
# OrvexSetup.exe is a 32-bit setup, OrvexSetup.msi a per-machine x86 package that carries every
# file of the installation folder for Program Files (x86) and the 32-bit helper, and runs the
# steps a promise depends on so that their failure fails the installation;
#   test_shipped.sh signatures WIN32_BUILD_DIR WORK_DIR CA_DIR
# every shipped program and library, the helper, the setup and the package verify against the
# test CA the build was signed with, and a changed copy fails. Without a CA in CA_DIR nothing can
# be verified: the test ends with exit code 77, which CTest reports as skipped.
set -u
mode=$1 b32=$2 work=$3 ca=${4:-}
. "$(dirname "$0")/../../scripts/lib.sh"
case $mode in
  contents) ;;
  signatures)
    [ -n "$ca" ] && [ -f "$ca/ca.pem" ] ||
      { echo "skipped: no test CA at '$ca' (scripts/test.sh makes it and signs the shipped build with it)"; exit 77; }
    ca=$(cd "$ca" && pwd) ;;
  *) echo "usage: test_shipped.sh contents|signatures WIN32_BUILD_DIR WORK_DIR [CA_DIR]"; exit 2 ;;
esac
pe_machine() { local off; off=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' '); od -An -tx2 -j$((off + 4)) -N2 "$1" | tr -d ' '; }
rm -rf "$work"; mkdir -p "$work"; work=$(cd "$work" && pwd); b32=$(cd "$b32" && pwd)
exe=$b32/OrvexSetup.exe msi=$b32/OrvexSetup.msi dist=$b32/dist helper=$b32/setup/OrvexSetupHelper.exe
for f in "$exe" "$msi" "$helper"; do [ -f "$f" ] || { echo "FAIL: $f is not built (build the win32 preset first)"; exit 1; }; done
# What the package carries: the installation folder, and the helper from its Binary table.
mkdir -p "$work/payload"
(cd "$work/payload" && msiextract "$msi" >/dev/null) || fail "msiextract"
payload=$(find "$work/payload" -type d -name 'Orvex Whiteboard' | head -1)
(cd "$work" && msiinfo extract "$msi" Binary.OrvexSetupHelper >helper.exe) || fail "the package carries no helper"

contents() {
  [ "$(pe_machine "$exe")" = 014c ] && ok "OrvexSetup.exe: i686 ($(stat -c %s "$exe") bytes)" || fail "OrvexSetup.exe is not an i686 program"
  msiinfo suminfo "$msi" | grep -q '^Template: Intel;' && ok "OrvexSetup.msi: an x86 package ($(stat -c %s "$msi") bytes)" || fail "OrvexSetup.msi is not x86: $(msiinfo suminfo "$msi" | grep Template)"
  msiinfo export "$msi" Property | grep -qP '^ALLUSERS\t1' && ok "per machine (ALLUSERS=1)" || fail "not a per-machine package"
  msiinfo export "$msi" Directory | grep -qP '\tProgramFilesFolder\t' && ! msiinfo export "$msi" Directory | grep -q ProgramFiles64Folder &&
    ok "installs into Program Files (x86)" || fail "not installed into ProgramFilesFolder"
  msiinfo export "$msi" Component | awk -F'\t' 'NR > 3 && int($4 / 256) % 2 { bad = 1 } END { exit bad }' && ok "no 64-bit component" || fail "a 64-bit component in the x86 package"
  while IFS= read -r f; do
    cmp -s "$dist/$f" "$payload/$f" || fail "OrvexSetup.msi does not carry $f as built"
  done < <(cd "$dist" && find . -type f)
  for f in OrvexDriver.exe CfgAmend.exe HantRes.dll OrvexDriver_language.ini; do
    [ -f "$payload/$f" ] || fail "OrvexSetup.msi lacks $f"
  done
  [ "$(cd "$payload" && find . -type f ! -name Quorin.ini | sort)" = "$(cd "$dist" && find . -type f | sort)" ] && ok "OrvexSetup.msi carries exactly the installation folder" || fail "the package's files differ from $dist"
  [ -f "$payload/Quorin.ini" ] && [ ! -s "$payload/Quorin.ini" ] && ok "and an empty Quorin.ini (installed only where there is none)" || fail "no empty Quorin.ini in the package"
  [ "$(pe_machine "$work/helper.exe")" = 014c ] &&
    cmp -s "$work/helper.exe" "$helper" && ok "the package runs the i686 helper as built" || fail "the package's helper is not the built i686 one"

  # The custom actions: a step a promise depends on fails the installation (no "continue" bit 64)
  # and runs as LocalSystem in the script (1024 + 2048); the first attempt to end the driver comes
  # before InstallValidate's files-in-use check.
  actions=$(msiinfo export "$msi" CustomAction | tr -d '\r')
  sequence=$(msiinfo export "$msi" InstallExecuteSequence | tr -d '\r')
  type_of() { awk -F'\t' -v a="$1" '$1 == a { print $2 }' <<<"$actions"; }
  seq_of() { awk -F'\t' -v a="$1" '$1 == a { print $3 }' <<<"$sequence"; }
  for a in OrvexPrepare OrvexEndDriver OrvexSecureFolder OrvexFinish OrvexTaskCreate; do
    t=$(type_of $a)
    [ -n "$t" ] && [ $((t & 64)) = 0 ] && [ $((t & 3072)) = 3072 ] && ok "$a: fails the installation, as LocalSystem (type $t)" ||
      fail "$a: type '${t:-none}' lets a failure pass or does not run as LocalSystem"
  done
  for a in OrvexStopForUpgrade OrvexStopDriver; do
    [ -n "$(seq_of $a)" ] && [ "$(seq_of $a)" -lt "$(seq_of InstallValidate)" ] && ok "$a runs before InstallValidate" ||
      fail "$a (sequence '$(seq_of $a)') does not run before InstallValidate ($(seq_of InstallValidate))"
  done
}

signatures() {
  verify() { osslsigncode verify -CAfile "$ca/ca.pem" -TSA-CAfile "$ca/ca.pem" -in "$1" >"$work/verify.log" 2>&1; }
  mapfile -t shipped < <(find "$dist" "$payload" -type f \( -name '*.exe' -o -name '*.dll' \); echo "$helper"; echo "$work/helper.exe"; echo "$exe"; echo "$msi")
  bad=0
  for f in "${shipped[@]}"; do verify "$f" || { fail "not signed by the test CA: $f"; bad=1; }; done
  [ $bad = 0 ] && ok "signed by the test CA: ${#shipped[@]} files (the folder's programs and libraries, in the package too, the helper, the setup, the package)"
  for f in "$exe" "$msi"; do
    cp "$f" "$work/tampered"; size=$(stat -c %s "$work/tampered")
    printf '\x5a' | dd of="$work/tampered" bs=1 seek=$((size / 3)) conv=notrunc status=none
    cmp -s "$f" "$work/tampered" && printf '\xa5' | dd of="$work/tampered" bs=1 seek=$((size / 3)) conv=notrunc status=none
    verify "$work/tampered" && fail "a changed copy of $(basename "$f") still verifies" || ok "a changed copy of $(basename "$f") fails verification"
  done
}

"$mode"
if [ $failures -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "shipped installers ($mode): all checks passed"
