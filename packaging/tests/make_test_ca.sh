#!/bin/bash
# Makes a throwaway signing identity for tests: a CA, a code-signing leaf it issued, and an
# offline time-stamping authority, all valid for a few days. Nothing here is ever a release key.
#   make_test_ca.sh DIR     writes DIR/ca.pem, DIR/sign-chain.pem (leaf, then CA), DIR/sign.key,
#                           DIR/tsa-chain.pem, DIR/tsa.key, DIR/env (the ORVEX_SIGN_* lines to source)
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
rm -f ./*.pem ./*.key ./*.csr ./*.srl ./*.ext env
subj=/O=Orvex\ Test\ Only
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 7 -subj "$subj/CN=Orvex Test CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
leaf() {  # leaf NAME CN USAGE
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$subj/CN=$2" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,%s\n' "$3" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 7 -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  cat "$1.pem" ca.pem >"$1-chain.pem"
}
leaf sign "Orvex Test Code Signing" codeSigning
leaf tsa "Orvex Test Time Stamping" timeStamping
rm -f ./*.csr ./*.ext ./*.srl
cat >env <<ENV
export ORVEX_SIGN_CERT=$PWD/sign-chain.pem
export ORVEX_SIGN_KEY=$PWD/sign.key
export ORVEX_SIGN_TSA_CERT=$PWD/tsa-chain.pem
export ORVEX_SIGN_TSA_KEY=$PWD/tsa.key
ENV
