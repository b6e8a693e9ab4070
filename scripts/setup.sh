#!/bin/bash
# Installs the Debian packages the suite needs to build and test. Quiet when all are there.
#   scripts/setup.sh               the packages and the static Qt for Windows
#   scripts/setup.sh --with-guest  and the emulated 32-bit guest (scripts/win32-guest.sh), set up
#                                  beside the Qt builds
set -euo pipefail
with_guest=0
[ "${1:-}" = --with-guest ] && with_guest=1
PACKAGES=(
  cmake ninja-build g++ make
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-i686-dev mingw-w64-x86-64-dev
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth x11-apps xdotool
  googletest
  qtbase5-dev qtbase5-dev-tools qt5-qmake-bin
  nsis imagemagick librsvg2-bin icoutils
  msitools wixl osslsigncode openssl softhsm2 libengine-pkcs11-openssl
  python3 perl xz-utils
  fonts-droid-fallback fonts-wqy-microhei fontconfig procps
  # Wine's own fonts (wine only recommends them), which cmake/wine-run.sh puts into each
  # prefix: Tahoma is what Windows' dialog font "MS Shell Dlg 2" names.
  fonts-wine
  # The host side of the emulated 32-bit guest (scripts/win32-guest.sh).
  debootstrap qemu-system-x86 e2fsprogs
)
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The static Qt for Windows the editor is built on: built once per machine and cached outside
# the clone (about 35 minutes for both architectures the first time; nothing when cached). The
# two builds run side by side: each has long stretches on one core (configure, qmake over every
# folder, each module's last link and install) that the other one fills. The guest's set-up
# (about 22 minutes the first time, mostly downloads and the guest's first boot) runs beside them.
pids=() what=()
for arch in x86_64 i686; do
  "$(dirname "$0")/build-qt-windows.sh" "$arch" >/dev/null &
  pids+=($!) what+=("the static Qt for Windows ($arch)")
done
if [ $with_guest = 1 ]; then
  $SUDO "$(dirname "$0")/win32-guest.sh" setup >/dev/null &
  pids+=($!) what+=("the emulated 32-bit guest")
fi
status=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { echo "setup: ${what[$i]} was not set up (see above)" >&2; status=1; }
done
exit $status
