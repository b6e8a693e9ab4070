#!/bin/bash
# scripts/sign.sh with a throwaway CA, leaf and offline time-stamping authority made here:
# programs, libraries, an NSIS setup with the uninstaller it embeds, and an MSI are signed, with
# key files and with the key on a SoftHSM2 token (PKCS#11), and verify against that CA and in
# Windows' own WinVerifyTrust (Wine's); a copy with one byte changed fails; what cannot be signed
# fails loudly, and signing without a time stamp warns; a password or PIN shows in no trace and
# no command line.
#   test_signing.sh WORK_DIR      (T_* variables as for test_installer.sh, and T_VERIFY_TRUST:
#                                 VerifyTrust.exe)
set -u
work=$1
here=$(cd "$(dirname "$0")" && pwd)
sign=$here/../../scripts/sign.sh
: "${T_WINE_RUN:?}" "${T_DIST:?}" "${T_HELPER:?}" "${T_ICON:?}" "${T_VERSION:?}" "${T_VERIFY_TRUST:?}"
. "$here/../../scripts/lib.sh"
rm -rf "$work"; mkdir -p "$work"; work=$(cd "$work" && pwd)
export ORVEX_BUILD_DIR=$work ORVEX_WINE_GRAPHICS=null   # nothing here needs a display
trap '"$T_WINE_RUN" --stop "$work" >/dev/null 2>&1' EXIT

"$here/make_test_ca.sh" "$work/ca" || { echo "FAIL: no test CA"; exit 1; }
unset ORVEX_SIGN_CERT ORVEX_SIGN_KEY ORVEX_SIGN_PASSWORD ORVEX_SIGN_TIMESTAMP_URL ORVEX_SIGN_TSA_CERT ORVEX_SIGN_TSA_KEY \
  ORVEX_SIGN_PKCS11_MODULE
verify() { osslsigncode verify -CAfile "$work/ca/ca.pem" -TSA-CAfile "$work/ca/ca.pem" -in "$1" >"$work/verify.log" 2>&1; }
# Windows' verdict: WinVerifyTrust's result name and code, e.g. "ERROR_SUCCESS 0x00000000".
# Wine's does not ask whether the root is trusted, so the test CA passes without being installed.
trust() { "$T_WINE_RUN" "$T_VERIFY_TRUST" "$(winpath "$1")" </dev/null 2>/dev/null | tr -d '\r'; }
accepted() { verdict=$(trust "$1"); [[ $verdict == "ERROR_SUCCESS "* ]]; }
# sign.sh under bash -x, with osslsigncode behind a wrapper that records each command line and
# environment it is given (what ps and /proc show); secret_hidden WHAT SECRET then checks that the
# run did sign and that SECRET shows in none of it.
mkdir -p "$work/bin"
printf '#!/bin/bash\n{ echo "argv: $*"; env; } >>%q\nexec %q "$@"\n' "$work/osslsigncode.seen" "$(command -v osslsigncode)" >"$work/bin/osslsigncode"
chmod +x "$work/bin/osslsigncode"
traced_sign() { rm -f "$work/osslsigncode.seen"; PATH=$work/bin:$PATH bash -x "$sign" "$@" >/dev/null 2>"$work/trace.txt"; }
secret_hidden() {
  if ! grep -q '^+* *osslsigncode sign ' "$work/trace.txt" || ! grep -q '^argv: sign ' "$work/osslsigncode.seen" 2>/dev/null; then
    fail "$1: no signing in the trace or in the recorded command lines"
  elif grep -qF -- "$2" "$work/trace.txt" "$work/osslsigncode.seen"; then
    fail "$1 shows: $(grep -hF -- "$2" "$work/trace.txt" "$work/osslsigncode.seen" | head -3)"
  else
    ok "$1 is in neither the bash -x trace ($(wc -l <"$work/trace.txt") lines) nor osslsigncode's command lines and environments ($(grep -c '^argv: ' "$work/osslsigncode.seen") runs)"
  fi
}
tampered_fails() {  # a copy with one byte in its middle changed must not verify (nor pass Windows, for a program)
  local copy=$work/tampered.$(basename "$1") size
  cp "$1" "$copy"; size=$(stat -c %s "$copy")
  printf '\x5a' | dd of="$copy" bs=1 seek=$((size / 2)) conv=notrunc status=none
  cmp -s "$1" "$copy" && printf '\xa5' | dd of="$copy" bs=1 seek=$((size / 2)) conv=notrunc status=none
  verify "$copy" && return 1
  # Wine's WinVerifyTrust never checks an MSI's digest (it accepts any change): programs only.
  [[ $1 == *.msi ]] || ! accepted "$copy"
}

# 1. Without an identity nothing is signed, loudly.
cp "$T_HELPER" "$work/unsigned.exe"
if "$sign" "$work/unsigned.exe" 2>"$work/err.txt"; then fail "sign.sh signed without ORVEX_SIGN_CERT"
else grep -q ORVEX_SIGN_CERT "$work/err.txt" && ok "no identity: sign.sh fails and says why" || fail "no identity: no reason given"; fi
cmp -s "$T_HELPER" "$work/unsigned.exe" || fail "a failed run changed the file"

. "$work/ca/env"
# 2. Programs and libraries of the installation folder, and the helper: signed and time-stamped.
mkdir -p "$work/files"
cp "$T_HELPER" "$work/files/"
find "$T_DIST" -type f \( -name '*.exe' -o -name '*.dll' \) -exec cp {} "$work/files/" \;
"$sign" "$work/files/"* >"$work/sign.log" 2>&1 || { cat "$work/sign.log"; fail "sign.sh failed on the shipped files"; }
for f in "$work/files/"*; do
  if ! verify "$f" || ! grep -q "Timestamp Server Signature verification: ok" "$work/verify.log"; then
    fail "$(basename "$f") does not verify:"; tail -5 "$work/verify.log"
  elif ! accepted "$f"; then fail "$(basename "$f"): WinVerifyTrust says $verdict"
  else ok "$(basename "$f"): signed, time-stamped, verifies, WinVerifyTrust accepts it"; fi
done
tampered_fails "$work/files/OrvexSetupHelper.exe" && ok "a changed byte fails verification and WinVerifyTrust ($verdict)" ||
  fail "a tampered program still verifies"
verdict=$(trust "$T_HELPER")
[[ $verdict == TRUST_E_NOSIGNATURE* ]] && ok "an unsigned program: $verdict" || fail "an unsigned program: WinVerifyTrust says '$verdict'"
"$sign" "$work/files/OrvexSetupHelper.exe" >/dev/null 2>&1 && verify "$work/files/OrvexSetupHelper.exe" &&
  ok "a signed file is signed anew" || fail "signing a signed file again"

# 3. What cannot be signed stops the run with an error, and leaves the file alone.
printf 'not a program\n' >"$work/text.exe"; cp "$work/text.exe" "$work/text.orig"
"$sign" "$work/text.exe" >/dev/null 2>&1 && fail "sign.sh accepted a text file" || ok "a text file: sign.sh fails"
cmp -s "$work/text.exe" "$work/text.orig" || fail "the text file was changed"
"$sign" "$work/missing.exe" >/dev/null 2>&1 && fail "sign.sh accepted a missing file" || ok "a missing file: sign.sh fails"
ORVEX_SIGN_KEY=$work/ca/tsa.key "$sign" "$work/unsigned.exe" >/dev/null 2>&1 && fail "signed with a key that is not the certificate's" ||
  ok "a key that does not match the certificate: sign.sh fails"

# 4. A PKCS#12 file with a password.
openssl pkcs12 -export -in "$work/ca/sign.pem" -inkey "$work/ca/sign.key" -certfile "$work/ca/ca.pem" \
  -passout pass:s3cret -out "$work/ca/sign.p12" 2>/dev/null
cp "$T_HELPER" "$work/p12.exe"
if ORVEX_SIGN_CERT=$work/ca/sign.p12 ORVEX_SIGN_KEY= ORVEX_SIGN_PASSWORD=s3cret traced_sign "$work/p12.exe" &&
   verify "$work/p12.exe" && accepted "$work/p12.exe"
then ok "PKCS#12 with a password: signed, verifies, WinVerifyTrust accepts it"; else fail "PKCS#12 signing"; tail -5 "$work/trace.txt"; fi
secret_hidden "the PKCS#12 password" s3cret

# 5. Without a time stamp the run warns loudly, and still signs; with one it does not warn.
for stamped in no yes; do
  cp "$T_HELPER" "$work/stamp-$stamped.exe"
  if [ $stamped = yes ]; then "$sign" "$work/stamp-$stamped.exe" >/dev/null 2>"$work/err.txt"
  else ORVEX_SIGN_TSA_CERT= "$sign" "$work/stamp-$stamped.exe" >/dev/null 2>"$work/err.txt"; fi || { fail "time stamp $stamped: not signed"; continue; }
  verify "$work/stamp-$stamped.exe" || fail "time stamp $stamped: does not verify"
  warning=$(grep '^sign.sh: WARNING: .*time stamp.*the certificate expires' "$work/err.txt")
  case $stamped in
    no) [ -n "$warning" ] && ok "no time stamp: signed, and stderr says: $warning" || { fail "no time stamp, no WARNING:"; cat "$work/err.txt"; } ;;
    yes) [ -z "$warning" ] && ok "time-stamped: no warning" || fail "time-stamped, yet warned: $warning" ;;
  esac
done

# 6. The NSIS setup with its embedded uninstaller, and the Windows Installer package.
"$here/../nsis/build_nsis.sh" x64 "$T_DIST" "$work/files/OrvexSetupHelper.exe" "$T_ICON" "$T_VERSION" "$work/OrvexSetup64.exe" >"$work/makensis.log" 2>&1 ||
  { cat "$work/makensis.log"; fail "build_nsis.sh with signing"; }
verify "$work/OrvexSetup64.exe" && accepted "$work/OrvexSetup64.exe" && ok "NSIS setup: signed, verifies, WinVerifyTrust accepts it" ||
  fail "the NSIS setup does not verify"
tampered_fails "$work/OrvexSetup64.exe" && ok "NSIS setup: a changed byte fails" || fail "a tampered setup still verifies"
# The uninstaller exists only once the setup wrote it: install and look.
"$T_WINE_RUN" "$work/OrvexSetup64.exe" /S "/D=C:\\Signed" </dev/null >/dev/null 2>&1
un=$work/wineprefix-null/drive_c/Signed/uninstall.exe
[ -f "$un" ] && verify "$un" && accepted "$un" && ok "the uninstaller the setup wrote: signed, verifies, WinVerifyTrust accepts it" ||
  fail "the written uninstaller does not verify"
"$here/../msi/build_msi.sh" x64 "$T_DIST" "$work/files/OrvexSetupHelper.exe" "$T_ICON" "$T_VERSION" "$work/OrvexSetup64.msi" >"$work/wixl.log" 2>&1 ||
  { cat "$work/wixl.log"; fail "build_msi.sh with signing"; }
verify "$work/OrvexSetup64.msi" && accepted "$work/OrvexSetup64.msi" && ok "MSI: signed, verifies, WinVerifyTrust accepts it" ||
  fail "the MSI does not verify"
tampered_fails "$work/OrvexSetup64.msi" && ok "MSI: a changed byte fails" || fail "a tampered MSI still verifies"
osslsigncode remove-signature -in "$work/OrvexSetup64.msi" -out "$work/unsigned.msi" >/dev/null 2>&1
verdict=$(trust "$work/unsigned.msi")
[[ $verdict == TRUST_E_NOSIGNATURE* ]] && ok "an unsigned MSI: $verdict" || fail "an unsigned MSI: WinVerifyTrust says '$verdict'"
# A signed package still installs (its helper signed too).
if "$T_WINE_RUN" msiexec /i "$(winpath "$work/OrvexSetup64.msi")" /qn </dev/null >/dev/null 2>&1 &&
   [ -f "$work/wineprefix-null/drive_c/Program Files/Orvex Whiteboard/OrvexDriver.exe" ]; then ok "the signed MSI installs"
else fail "the signed MSI does not install"; fi

# 7. The key on a token: SoftHSM2 with a token directory in this folder, the leaf's key imported.
module=/usr/lib/softhsm/libsofthsm2.so
pin=Pin-7fQ2-secret   # searched for below in the trace and in command lines: unlike anything else there
export SOFTHSM2_CONF=$work/softhsm2.conf
mkdir -p "$work/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$work/tokens" >"$SOFTHSM2_CONF"
if ! command -v softhsm2-util >/dev/null || [ ! -r "$module" ]; then
  fail "SoftHSM2 is not installed (scripts/setup.sh installs softhsm2): the PKCS#11 route is not tested"
elif ! { openssl pkcs8 -topk8 -nocrypt -in "$work/ca/sign.key" -out "$work/ca/sign.p8" &&
         softhsm2-util --init-token --free --label OrvexTest --pin "$pin" --so-pin 24681357 &&
         softhsm2-util --import "$work/ca/sign.p8" --token OrvexTest --label codesign --id 01 --pin "$pin" --so-pin 24681357
       } >"$work/softhsm.log" 2>&1; then
  cat "$work/softhsm.log"; fail "no SoftHSM2 token"
else
  uri='pkcs11:token=OrvexTest;object=codesign;type=private'
  export ORVEX_SIGN_KEY=$uri ORVEX_SIGN_PKCS11_MODULE=$module ORVEX_SIGN_PASSWORD=$pin
  mkdir -p "$work/p11"
  cp "$T_HELPER" "$work/p11/program.exe"
  cp "$T_DIST/HantRes.dll" "$work/p11/library.dll"
  cp "$work/unsigned.msi" "$work/p11/package.msi"
  if traced_sign "$work/p11/"*; then
    for f in "$work/p11/"*; do
      if ! verify "$f"; then fail "PKCS#11: $(basename "$f") does not verify:"; tail -5 "$work/verify.log"
      elif ! accepted "$f"; then fail "PKCS#11: $(basename "$f"): WinVerifyTrust says $verdict"
      else ok "PKCS#11: $(basename "$f") signed with the token's key, verifies, WinVerifyTrust accepts it"; fi
    done
  else
    tail -15 "$work/trace.txt"; fail "sign.sh with the token's key"
  fi
  grep -q "^argv: sign .*-pkcs11module $module .*-key $uri" "$work/osslsigncode.seen" 2>/dev/null ||
    fail "PKCS#11: osslsigncode was not given the module and the key's URI"
  secret_hidden "the token's PIN" "$pin"

  # What cannot work stops with a reason, and leaves the file as it was (one run each, one file).
  p11_failures=(
    "a wrong PIN|ORVEX_SIGN_PASSWORD=0000-wrong|the token refused the PIN"
    "a missing module|ORVEX_SIGN_PKCS11_MODULE=$work/no-such-pkcs11.so|ORVEX_SIGN_PKCS11_MODULE: cannot read"
    "no module named|ORVEX_SIGN_PKCS11_MODULE=|set ORVEX_SIGN_PKCS11_MODULE"
    "no PKCS#11 engine in OpenSSL|OPENSSL_ENGINES=$work/no-engines|OpenSSL's PKCS#11 engine is missing"
    "a PIN in the URI|ORVEX_SIGN_KEY=$uri;pin-value=$pin|no pin-value in the URI"
  )
  for case_ in "${p11_failures[@]}"; do
    IFS='|' read -r what setting reason <<<"$case_"
    cp "$T_HELPER" "$work/p11-fail.exe"
    if env "$setting" "$sign" "$work/p11-fail.exe" >"$work/err.txt" 2>&1; then fail "PKCS#11, $what: signed anyway"
    elif ! grep -qF -- "$reason" "$work/err.txt"; then fail "PKCS#11, $what: no clear reason:"; cat "$work/err.txt"
    elif ! cmp -s "$T_HELPER" "$work/p11-fail.exe"; then fail "PKCS#11, $what: the file was changed"
    else ok "PKCS#11, $what: fails, file unchanged: $(grep -F -- "$reason" "$work/err.txt")"; fi
  done
  unset ORVEX_SIGN_KEY ORVEX_SIGN_PKCS11_MODULE ORVEX_SIGN_PASSWORD
fi

if [ $failures -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "signing: all checks passed"
