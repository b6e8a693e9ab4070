#!/bin/bash
# Builds a static Qt 5 for Windows (mingw-w64) from Debian's source package, once per machine,
# into a cache outside the clone:
#   scripts/build-qt-windows.sh i686|x86_64            builds (unless cached), prints the prefix
#   scripts/build-qt-windows.sh --prefix i686|x86_64   only prints where that build is cached
# The cache is $ORVEX_QT_CACHE (default /opt/orvex)/qt-5.15.8-<triplet>-<hash of the options>.
# An existing prefix is reused as it is. A build runs in a work folder of its own and installs
# into a staging folder that is renamed to the prefix only when everything is in place, so an
# interrupted build never leaves a half cache (a second run resumes the work folder's build).
# Only what the editor and its tests link is built: Core, Gui, Widgets, Test, the windows
# platform plugin, the windowsvista style and qtmain. The host tools (qmake, moc, rcc, uic,
# tracegen) are Debian's of the same Qt version (qtbase5-dev-tools, qt5-qmake), not built twice.
set -euo pipefail

print_only=""
if [ "${1:-}" = --prefix ]; then print_only=1; shift; fi
arch=${1:-}
case "$arch" in
  i686|x86_64) ;;
  *) echo "usage: $0 i686|x86_64" >&2; exit 2 ;;
esac
triplet=$arch-w64-mingw32
QT_VERSION=5.15.8
SRC_PACKAGE=qtbase-opensource-src
cache=${ORVEX_QT_CACHE:-/opt/orvex}
jobs=${ORVEX_QT_JOBS:-$(nproc)}

host_bin=/usr/lib/qt5/bin
host_tools=(qmake moc rcc uic tracegen)

# Features the editor does not use are left out: a shorter build and a smaller program. The
# editor is a dialog of labels, line edits (with a QRegExp validator), check and radio buttons,
# group boxes and push buttons, plus message boxes, in Latin and Chinese text; it reads and
# writes its file as bytes (no codecs beyond the built-in ones, no time zones, no processes).
# Accessibility and the native style stay. The windowsvista style itself uses item, tree, list
# and table views, tab bars, text edits and the input dialog (with its combo and spin boxes)
# without asking whether they are there, and QMenu the menu bar: those stay too; so does
# QRegularExpression, which the item models use unguarded. Text is shaped by Qt's own simple
# shaper (no HarfBuzz): Latin and Chinese need no complex shaping. (Without HarfBuzz, Chinese
# is laid out in the line metrics of the dialog font itself, not of a Chinese font of its own:
# under Wine that needs Wine's Tahoma, see scripts/setup.sh.)
# (tabletevent: Debian's tarball lacks wintab.h, and a touch frame needs no pen tablet.)
options=(
  -xplatform win32-g++ -device-option CROSS_COMPILE=$triplet-
  -external-hostbindir $host_bin
  -static -static-runtime -release -optimize-size -opensource -confirm-license
  -nomake examples -nomake tests
  -no-opengl -no-dbus -no-icu -no-freetype -no-fontconfig
  -qt-zlib -qt-pcre -qt-libpng -no-libjpeg -no-gif -no-harfbuzz
  -no-feature-tabletevent
  -no-feature-printer -no-feature-printdialog -no-feature-printpreviewdialog -no-feature-printpreviewwidget
  -no-feature-network -no-feature-sql -no-feature-concurrent -no-feature-xml
  -no-feature-graphicsview -no-feature-mdiarea -no-feature-dockwidget
  -no-feature-calendarwidget -no-feature-colordialog -no-feature-fontdialog -no-feature-wizard
  -no-feature-undocommand -no-feature-undostack -no-feature-undogroup -no-feature-undoview
  -no-feature-splashscreen -no-feature-lcdnumber -no-feature-dial -no-feature-keysequenceedit
  -no-feature-textodfwriter -no-feature-pdf -no-feature-movie
  -no-feature-filedialog -no-feature-fscompleter -no-feature-dirmodel -no-feature-filesystemmodel
  -no-feature-style-fusion -no-feature-style-stylesheet
  -no-feature-textmarkdownreader -no-feature-textmarkdownwriter -no-feature-vulkan
  -no-feature-mimetype -no-feature-statemachine
  -no-feature-timezone -no-feature-big_codecs
  -no-feature-systemtrayicon -no-feature-sessionmanager -no-feature-process
  -no-feature-sharedmemory -no-feature-systemsemaphore -no-feature-toolbox -no-feature-textbrowser
  -no-feature-syntaxhighlighter -no-feature-fontcombobox -no-feature-completer
  -no-feature-imageformat_ppm -no-feature-imageformat_xbm
  -platform linux-g++
)
# Module folders (under src/) built and installed, in build order; testlib only where the tests
# run (x86_64).
modules=(3rdparty/pcre2 corelib winmain 3rdparty/libpng gui platformsupport
         widgets plugins/platforms/windows plugins/styles)
[ "$arch" = x86_64 ] && modules+=(testlib)

# The host tools' version is part of the key: other tools make another cache.
tools_version=$("$host_bin/moc" -v 2>&1 || echo "no moc in $host_bin")
stamp=$(printf '%s\n' "$QT_VERSION" "$tools_version" "${options[@]}" "${modules[@]}" | sha256sum | cut -c1-10)
name=qt-$QT_VERSION-$triplet-$stamp
prefix=$cache/$name

if [ -n "$print_only" ] || [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

SUDO=""
if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
  SUDO=sudo
  $SUDO mkdir -p "$cache"
  $SUDO chown "$(id -u):$(id -g)" "$cache"
fi
log() { echo "build-qt-windows[$arch]: $*" >&2; }
started=$(date +%s)
elapsed() { local s=$(( $(date +%s) - $1 )); printf '%d min %02d s' $((s / 60)) $((s % 60)); }

# --- The source: Debian's source package, checked against the checksum apt reports ----------
srcdir=$cache/src
mkdir -p "$srcdir"
tree=$srcdir/qtbase-everywhere-src-$QT_VERSION
if [ ! -f "$tree/.complete" ]; then
  (
    exec 9>"$srcdir/.lock"
    flock 9
    [ -f "$tree/.complete" ] && exit 0
    t=$(date +%s)
    apt_dir=$srcdir/apt
    mkdir -p "$apt_dir/lists/partial"
    mirror=$(sed -n 's/^URIs:[[:space:]]*\(http[^[:space:]]*debian\)[[:space:]]*$/\1/p' \
             /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)
    [ -n "$mirror" ] || mirror=http://deb.debian.org/debian
    echo "deb-src $mirror bookworm main" > "$apt_dir/sources.list"
    aptopts=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$apt_dir/lists" -o Debug::NoLocking=1)
    log "fetching the source package $SRC_PACKAGE from $mirror"
    apt-get "${aptopts[@]}" update -qq
    # apt lists no address for a file that is already downloaded: ask from an empty folder.
    uris=$(cd "$apt_dir" && apt-get "${aptopts[@]}" source --print-uris -qq "$SRC_PACKAGE")
    cd "$srcdir"
    apt-get "${aptopts[@]}" source --download-only -qq "$SRC_PACKAGE" >/dev/null
    orig=$(ls "$srcdir"/${SRC_PACKAGE}_${QT_VERSION}*.orig.tar.xz | head -n1)
    want=$(awk -v f="$(basename "$orig")" '$2 == f { print $4 }' <<<"$uris" | sed -n 's/^SHA256://p')
    got=$(sha256sum "$orig" | cut -d' ' -f1)
    if [ -z "$want" ] || [ "$want" != "$got" ]; then
      log "checksum of $(basename "$orig") does not match what apt reports (${want:-none} vs $got)"
      rm -f "$orig"
      exit 1
    fi
    log "$(basename "$orig"): SHA256 $got matches apt's record"
    rm -rf "$tree" "$tree.partial"
    mkdir "$tree.partial"
    tar -xJf "$orig" -C "$tree.partial" --strip-components=1
    touch "$tree.partial/.complete"
    mv "$tree.partial" "$tree"
    log "source ready in $(elapsed "$t")"
  )
fi

# --- Configure and build in a work folder kept until the cache is complete ------------------
work=$cache/.work-$name
stage=$cache/.stage-$name
mkdir -p "$work"
exec 8>"$work/.lock"
flock 8
if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi
cd "$work"
for t in "${host_tools[@]}"; do
  [ -x "$host_bin/$t" ] || { log "$host_bin/$t is missing (scripts/setup.sh installs it)"; exit 1; }
done
if [ ! -f "$work/.configured" ]; then
  t=$(date +%s)
  log "configuring for $triplet (prefix $prefix)"
  # configure always compiles a qmake of its own (minutes) even when it runs the host's, as it
  # does with -external-hostbindir: a make that skips only that one call.
  printf '%s\n' '#!/bin/sh' \
    "[ \"\$PWD\" = '$work/qmake' ] && [ \$# -le 1 ] && exit 0" \
    'exec make "$@"' > "$work/.make-without-qmake"
  chmod +x "$work/.make-without-qmake"
  MAKE=$work/.make-without-qmake "$tree/configure" -prefix "$prefix" "${options[@]}" \
    > "$work/configure.log" 2>&1 || { tail -n 40 "$work/configure.log" >&2; exit 1; }
  make -s sub-src-qmake_all > "$work/qmake_all.log" 2>&1 ||
    { tail -n 40 "$work/qmake_all.log" >&2; exit 1; }
  touch "$work/.configured"
  log "configured in $(elapsed "$t")"
fi

t=$(date +%s)
log "building Core, Gui, Widgets and the plugins with $jobs jobs"
for m in "${modules[@]}"; do
  flags=()
  if [ "$m" = testlib ]; then
    # The test library's watchdog needs std::mutex, which only the compilers of the posix thread
    # model have; the tests linked against it are built with those compilers anyway. (A
    # precompiled header from the other compiler is refused: it is made again.)
    [ -f src/testlib/.built-posix ] || rm -rf src/testlib/.pch
    flags=(CC=$triplet-gcc-posix CXX=$triplet-g++-posix)
  fi
  # Folder by folder: src/Makefile would first build the bootstrap library and the tools.
  tm=$(date +%s)
  make -C "src/$m" -j"$jobs" "${flags[@]}" > "$work/build.log" 2>&1 ||
    { tail -n 60 "$work/build.log" >&2; exit 1; }
  log "$m built in $(elapsed "$tm")"
  if [ "$m" = testlib ]; then touch src/testlib/.built-posix; fi
done
log "built in $(elapsed "$t")"

# --- Install into the staging folder, then rename it to the prefix ---------------------------
t=$(date +%s)
rm -rf "$stage"
for m in "${modules[@]}"; do
  make -C "src/$m" install INSTALL_ROOT="$stage" > "$work/install.log" 2>&1 ||
    { tail -n 40 "$work/install.log" >&2; exit 1; }
done
root=$stage$prefix
# The host tools where Qt's CMake package files look for them; qmake reads a qt.conf that
# describes this prefix, so it makes Windows builds with this Qt.
mkdir -p "$root/bin"
for tool in moc rcc uic tracegen; do ln -s "$host_bin/$tool" "$root/bin/$tool"; done
# (A mode such as -query must come first.)
printf '%s\n' '#!/bin/sh' 'mode=' \
  'case "$1" in -query|-project|-makefile|-set|-unset) mode=$1; shift ;; esac' \
  "exec $host_bin/qmake \$mode -qtconf \"\$(dirname \"\$0\")/qt.conf\" \"\$@\"" > "$root/bin/qmake"
chmod 755 "$root/bin/qmake"
printf '%s\n' '[Paths]' 'Prefix=..' 'HostPrefix=..' 'TargetSpec=win32-g++' 'HostSpec=linux-g++' \
  > "$root/bin/qt.conf"
mkdir -p "$root/mkspecs"
cp -a "$tree/mkspecs/win32-g++" "$tree/mkspecs/linux-g++" "$tree/mkspecs/common" \
  "$tree/mkspecs/features" "$root/mkspecs/"
cp -a mkspecs/qconfig.pri mkspecs/qmodule.pri "$root/mkspecs/"
mkdir -p "$root/mkspecs/modules"
cp -an mkspecs/modules/. "$root/mkspecs/modules/" 2>/dev/null || true
printf '%s\n' "${options[@]}" > "$root/.options"
touch "$root/.complete"
rm -rf "$prefix"
mv "$root" "$prefix"
rm -rf "$stage" "$work"
log "installed in $(elapsed "$t")"
log "Qt $QT_VERSION for $triplet ready in $prefix ($(elapsed "$started"))"
echo "$prefix"
