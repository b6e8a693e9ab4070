#!/bin/bash
# The emulated 32-bit guest: this machine runs no 32-bit code (its kernel refuses i386 programs
# and has no 32-bit code segment for a 64-bit one), so 32-bit Windows programs run in a Debian
# guest under qemu-system-x86_64's software emulation (TCG), where Debian's own amd64 kernel
# runs them natively and Wine is Debian's wine with wine32:i386, nothing special-cased.
#   scripts/win32-guest.sh setup            builds the guest once per machine (cached), prints its folder
#   scripts/win32-guest.sh --dir            only prints where it is cached
#   scripts/win32-guest.sh run DIR SCRIPT   boots it with DIR shared at the same path, runs the bash
#                                           SCRIPT file in it as root, prints its output and exits
#                                           with its exit code. The job also gets an empty work
#                                           disk, labelled orvexwork ($ORVEX_GUEST_WORK_DISK, 32G,
#                                           sparse: mount LABEL=orvexwork DIR): the image's own
#                                           free space holds only a few Wine prefixes.
# The cache is $ORVEX_GUEST_CACHE (default /opt/orvex)/guest32-<hash of this file>: a kernel, its
# initramfs and a root file system image (Debian bookworm from Debian's registry, debootstrap),
# plus a Wine prefix with both sides set up, /opt/wine-template, which cmake/wine-run.sh copies
# instead of making each prefix anew (a new prefix takes the emulated guest about 5 minutes).
# Every run boots a snapshot of the image: nothing a run writes outside DIR is kept.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

cache=${ORVEX_GUEST_CACHE:-/opt/orvex}
# The cache's name follows what goes into the guest: the lines between the two markers below.
hash=$(sed -n '/^# >>> guest contents/,/^# <<< guest contents/p' "$here/win32-guest.sh" | sha256sum | cut -c1-10)
guest=$cache/guest32-$hash
mirror=${ORVEX_DEBIAN_MIRROR:-http://deb.debian.org/debian}
memory=${ORVEX_GUEST_MEMORY:-4096}

# >>> guest contents
# What the guest runs: Wine with its 32-bit side, a display, and the tools the tests' scripts call.
PACKAGES=(wine wine32:i386 wine64 libwine:i386 fonts-wine xvfb xauth x11-apps xdotool
          cmake python3 procps psmisc nsis wixl msitools osslsigncode)

host_packages() {
  local p missing=()
  for p in debootstrap qemu-system-x86 e2fsprogs; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "win32-guest: installing ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# PID 1 of the guest: mounts what programs expect and the shared folders, runs the job, powers off.
write_init() {
  cat >"$1" <<'EOF'
#!/bin/bash
mount -t proc proc /proc 2>/dev/null; mount -t sysfs sys /sys 2>/dev/null
mount -t devtmpfs dev /dev 2>/dev/null; mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts; mount -t tmpfs tmpfs /dev/shm; mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp; chmod 1777 /tmp
hostname orvex-guest
echo 1 >/proc/sys/kernel/sysrq
modprobe 9pnet_virtio; modprobe 9p
opts=trans=virtio,version=9p2000.L,msize=524288
mkdir -p /orvex-ctl && mount -t 9p -o $opts ctl /orvex-ctl
share=$(sed -n 's/.*orvex.share=\([^ ]*\).*/\1/p' /proc/cmdline)
if [ -n "$share" ]; then mkdir -p "$share" && mount -t 9p -o $opts,cache=loose share "$share"; fi
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
if [ -f /orvex-ctl/job ]; then
  bash /orvex-ctl/job </dev/null >/dev/console 2>&1
  echo $? >/orvex-ctl/rc
fi
sync
echo o >/proc/sysrq-trigger
sleep 60
EOF
  chmod 755 "$1"
}

# Wine's template prefix, made at the guest's first boot.
write_template_maker() {
  cat >"$1" <<'EOF'
#!/bin/bash
set -u
export WINEPREFIX=/opt/wine-template WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
Xvfb :7 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=:7
t0=$(date +%s)
wine wineboot -i >/dev/null 2>&1
wineserver -w
echo "template prefix: $(( $(date +%s) - t0 )) s"
test -f /opt/wine-template/drive_c/windows/syswow64/kernel32.dll
EOF
  chmod 755 "$1"
}
# <<< guest contents

# boot IMAGE CTL_DIR [SHARE_DIR] [snapshot [WORK_DISK]]: one run of the guest; its console goes
# to stdout.
boot() {
  local img=$1 ctl=$2 share=${3:-} snap=${4:-} work_disk=${5:-} drive share_args=() disk_args=() append
  drive="file=$img,format=raw,if=virtio"
  [ -n "$snap" ] && drive="$drive,snapshot=on"
  append="root=LABEL=orvexroot rw console=ttyS0 quiet init=/orvex-init panic=-1"
  if [ -n "$share" ]; then
    share_args=(-virtfs "local,path=$share,mount_tag=share,security_model=none,id=share")
    append="$append orvex.share=$share"
  fi
  [ -n "$work_disk" ] && disk_args=(-drive "file=$work_disk,format=raw,if=virtio")
  qemu-system-x86_64 -accel tcg,thread=multi -smp "$(nproc)" -m "$memory" -nographic -no-reboot \
    -kernel "$guest/vmlinuz" -initrd "$guest/initrd.img" -append "$append" -drive "$drive" "${disk_args[@]}" \
    -virtfs "local,path=$ctl,mount_tag=ctl,security_model=none,id=ctl" "${share_args[@]}" \
    -nic none </dev/null | stdbuf -oL tr -d '\r' | grep --line-buffered -av -e '^\[ *[0-9.]*\] reboot: Power down' -e 'sysrq: Power Off'
}

setup() {
  [ -f "$guest/.complete" ] && { echo "$guest"; return 0; }
  [ "$(id -u)" -eq 0 ] || { echo "win32-guest: setting the guest up needs root (debootstrap, chroot)" >&2; exit 1; }
  # A fresh machine has no package lists yet (scripts/setup.sh installs the host's tools first).
  command -v debootstrap >/dev/null && command -v qemu-system-x86_64 >/dev/null || apt-get update -qq
  host_packages
  local work=$guest.work root t0=$SECONDS
  root=$work/root
  rm -rf "$work"; mkdir -p "$work"
  echo "win32-guest: debootstrap of Debian bookworm into $root" >&2
  debootstrap --variant=minbase --include=linux-image-amd64,initramfs-tools,kmod,procps,util-linux \
    bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log" >&2; exit 1; }
  mount -t proc proc "$root/proc"; mount --bind /dev "$root/dev"; mount -t sysfs sys "$root/sys"
  trap 'umount "$root/proc" "$root/dev" "$root/sys" 2>/dev/null || true' EXIT
  echo "win32-guest: installing Wine with its 32-bit side in the guest" >&2
  chroot "$root" dpkg --add-architecture i386
  chroot "$root" apt-get update -qq >/dev/null
  chroot "$root" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${PACKAGES[@]}" >"$work/apt.log" 2>&1 ||
    { tail -20 "$work/apt.log" >&2; exit 1; }
  chroot "$root" apt-get clean
  umount "$root/proc" "$root/dev" "$root/sys"; trap - EXIT
  write_init "$root/orvex-init"
  write_template_maker "$root/opt/make-wine-template"
  cp "$root"/boot/vmlinuz-* "$work/vmlinuz"
  cp "$root"/boot/initrd.img-* "$work/initrd.img"
  rm -f "$root"/boot/initrd.img-*.dpkg-bak "$root"/boot/initrd.img-*.new
  echo "win32-guest: root file system image" >&2
  mkfs.ext4 -q -F -L orvexroot -d "$root" "$work/root.img" 8G
  rm -rf "$root"
  mkdir -p "$work/ctl"
  echo 'bash /opt/make-wine-template' >"$work/ctl/job"
  echo "win32-guest: first boot, making the Wine prefix template" >&2
  local saved_guest=$guest; guest=$work
  boot "$work/root.img" "$work/ctl" >&2
  guest=$saved_guest
  [ "$(cat "$work/ctl/rc" 2>/dev/null)" = 0 ] || { echo "win32-guest: the template prefix was not made" >&2; exit 1; }
  rm -rf "$work/ctl"
  echo "set up in $(( SECONDS - t0 )) s" >"$work/setup-time"
  touch "$work/.complete"
  rm -rf "$guest"; mv "$work" "$guest"
  echo "win32-guest: set up in $(( SECONDS - t0 )) s" >&2
  echo "$guest"
}

run() {
  local share=$1 script=$2 ctl disks rc
  [ -f "$guest/.complete" ] || setup >/dev/null
  share=$(cd "$share" && pwd)
  ctl=$(mktemp -d "${TMPDIR:-/tmp}/orvex-guest.XXXXXX")
  disks=$(mktemp -d "${TMPDIR:-/tmp}/orvex-guest-disk.XXXXXX")  # not in ctl: that one is shared
  cp "$script" "$ctl/job"
  truncate -s "${ORVEX_GUEST_WORK_DISK:-32G}" "$disks/work.img"
  mkfs.ext4 -q -F -L orvexwork "$disks/work.img"
  boot "$guest/root.img" "$ctl" "$share" snapshot "$disks/work.img"
  rc=$(cat "$ctl/rc" 2>/dev/null || echo 125)
  rm -rf "$ctl" "$disks"
  return "$rc"
}

case "${1:-}" in
  setup) setup ;;
  --dir) echo "$guest" ;;
  run) [ $# -eq 3 ] || { echo "usage: $0 run DIR SCRIPT" >&2; exit 2; }; run "$2" "$3" ;;
  *) echo "usage: $0 setup | --dir | run DIR SCRIPT" >&2; exit 2 ;;
esac
