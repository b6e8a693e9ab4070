#!/bin/bash
# Signs Windows programs, libraries, setups and Windows Installer packages in place (Authenticode,
# SHA-256):
#   scripts/sign.sh FILE...
# The signing identity comes from the environment; nothing of it belongs in the repository:
#   ORVEX_SIGN_CERT            the certificate chain (PEM: the leaf first), or a PKCS#12 file
#                              (.p12/.pfx) holding certificate and key
#   ORVEX_SIGN_KEY             the private key: a PEM file, or a PKCS#11 URI naming a key on a
#                              hardware token or HSM (pkcs11:token=T;object=L;type=private);
#                              not used with a PKCS#12 file
#   ORVEX_SIGN_PKCS11_MODULE   with a PKCS#11 URI: the token's module (a .so)
#   ORVEX_SIGN_PASSWORD        the key's or the PKCS#12 file's password, or the token's PIN, when
#                              needed (handed to osslsigncode through a private file: never on a
#                              command line, nor in a bash -x trace)
#   ORVEX_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamping server; the signatures are time-stamped
#                              (without one, or a test TSA, a WARNING says the signatures expire
#                              with the certificate)
#   ORVEX_SIGN_TSA_CERT, ORVEX_SIGN_TSA_KEY
#                              an offline time-stamping authority instead (for tests only)
#   ORVEX_SIGN_DESCRIPTION     the description shown by Windows (default "Orvex Whiteboard")
# Each file is signed into a copy that replaces it only when signing succeeded; a file that is
# already signed is signed anew. Any file that cannot be signed stops the script with exit code 1.
set -euo pipefail

die() { echo "sign.sh: $*" >&2; exit 1; }
[ $# -gt 0 ] || die "usage: sign.sh FILE..."
command -v osslsigncode >/dev/null || die "osslsigncode is not installed (scripts/setup.sh installs it)"
cert=${ORVEX_SIGN_CERT:-}
key=${ORVEX_SIGN_KEY:-}
[ -n "$cert" ] || die "ORVEX_SIGN_CERT is not set"
[ -r "$cert" ] || die "ORVEX_SIGN_CERT: cannot read $cert"

private=$(mktemp -d)
trap 'rm -rf "$private"' EXIT
chmod 700 "$private"

identity=()
case "${cert,,}" in
  *.p12|*.pfx) identity=(-pkcs12 "$cert") ;;
  *)
    [ -n "$key" ] || die "ORVEX_SIGN_KEY is not set"
    case $key in
      pkcs11:*)
        # A key on a token (how code-signing keys are issued since June 2023), through OpenSSL's
        # PKCS#11 engine (Debian: libengine-pkcs11-openssl) and the token's module.
        case $key in *pin-value=*) die "ORVEX_SIGN_KEY: no pin-value in the URI (command lines are visible to every user); put the PIN in ORVEX_SIGN_PASSWORD" ;; esac
        module=${ORVEX_SIGN_PKCS11_MODULE:-}
        [ -n "$module" ] || die "ORVEX_SIGN_KEY is a PKCS#11 URI: set ORVEX_SIGN_PKCS11_MODULE to the token's module"
        [ -r "$module" ] || die "ORVEX_SIGN_PKCS11_MODULE: cannot read $module"
        identity=(-pkcs11module "$module" -certs "$cert" -key "$key") ;;
      *)
        [ -r "$key" ] || die "ORVEX_SIGN_KEY: cannot read $key"
        identity=(-certs "$cert" -key "$key") ;;
    esac ;;
esac
# The secret is never expanded into a command (a bash -x trace would show it): printenv copies it
# by name; the programs started below do not inherit it.
if [ -n "${ORVEX_SIGN_PASSWORD:+set}" ]; then
  (umask 077; printenv ORVEX_SIGN_PASSWORD >"$private/pass")
  identity+=(-readpass "$private/pass")
fi
unset ORVEX_SIGN_PASSWORD
stamp=()
if [ -n "${ORVEX_SIGN_TIMESTAMP_URL:-}" ]; then
  stamp=(-ts "$ORVEX_SIGN_TIMESTAMP_URL")
elif [ -n "${ORVEX_SIGN_TSA_CERT:-}" ]; then
  [ -n "${ORVEX_SIGN_TSA_KEY:-}" ] || die "ORVEX_SIGN_TSA_CERT is set without ORVEX_SIGN_TSA_KEY"
  stamp=(-TSA-certs "$ORVEX_SIGN_TSA_CERT" -TSA-key "$ORVEX_SIGN_TSA_KEY")
else
  echo "sign.sh: WARNING: signing WITHOUT a time stamp (ORVEX_SIGN_TIMESTAMP_URL is not set): these signatures become invalid when the certificate expires" >&2
fi
description=${ORVEX_SIGN_DESCRIPTION:-Orvex Whiteboard}

for f in "$@"; do
  [ -f "$f" ] || die "$f: no such file"
  magic=$(od -An -tx1 -N8 "$f" | tr -d ' \n')
  extra=()
  case "$magic" in
    4d5a*) ;;                                   # MZ: a program or library (also an NSIS setup)
    d0cf11e0a1b11ae1) extra=(-add-msi-dse) ;;   # a compound file: a Windows Installer package
    *) die "$f: neither a Windows program nor an installer package" ;;
  esac
  src=$f
  if osslsigncode extract-signature -in "$f" -out "$private/old.sig" >/dev/null 2>&1; then
    # Signed already (a rebuilt package, a second run): the old signature goes first.
    osslsigncode remove-signature -in "$f" -out "$private/unsigned" >"$private/log" 2>&1 ||
      { cat "$private/log" >&2; die "$f: its old signature could not be removed"; }
    src=$private/unsigned
  fi
  rm -f "$private/old.sig"
  out="$f.signing"
  rm -f "$out"
  if ! osslsigncode sign "${identity[@]}" -h sha256 -n "$description" "${stamp[@]}" "${extra[@]}" \
         -in "$src" -out "$out" >"$private/log" 2>&1; then
    cat "$private/log" >&2
    rm -f "$out"
    case $(cat "$private/log") in
      *"PIN incorrect"*) die "$f: not signed: the token refused the PIN in ORVEX_SIGN_PASSWORD (tokens lock after a few wrong tries)" ;;
      *"no such engine"*"pkcs11"*) die "$f: not signed: OpenSSL's PKCS#11 engine is missing (Debian: libengine-pkcs11-openssl)" ;;
    esac
    die "$f: not signed"
  fi
  mv "$out" "$f"
  rm -f "$private/unsigned"
  echo "signed: $f"
done
