# What the project's scripts share; sourced, never run.

# The source folder (this file's folder's parent).
orvex_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# A test script's checks: each one says ok or FAIL; the script ends failing when any failed.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures+1)); }
ok() { echo "ok: $*"; }

# ---------------------------------------------------------------- build trees
# build_dir win32|win32-tests|win64|native: the preset's build tree as an absolute path:
# $ORVEX_WIN32_BUILD, $ORVEX_WIN32_TESTS_BUILD, $ORVEX_WIN64_BUILD or $ORVEX_NATIVE_BUILD when set (a relative path is taken from the source
# folder), else build/<preset>, where the preset itself puts it.
build_dir() {
  local dir
  case $1 in
    win32) dir=${ORVEX_WIN32_BUILD:-} ;;
    win32-tests) dir=${ORVEX_WIN32_TESTS_BUILD:-} ;;
    win64) dir=${ORVEX_WIN64_BUILD:-} ;;
    native) dir=${ORVEX_NATIVE_BUILD:-} ;;
    *) echo "build_dir: no preset '$1'" >&2; return 1 ;;
  esac
  dir=${dir:-build/$1}
  case $dir in /*) ;; *) dir=$orvex_root/$dir ;; esac
  echo "$dir"
}

# build_preset PRESET [BUILD OPTIONS...]: configures the preset (its toolchain and settings) into
# its tree, build_dir, and builds it with the build preset's settings; the options go to
# `cmake --build` (--target ...). The x86_64 tree's tests, and the i686 test tree's, read the
# installation folder of the shipped i686 tree build_dir names.
build_preset() {
  local preset=$1 tree options
  shift
  tree=$(build_dir "$preset") && options=$(preset_options build "$preset") || return 1
  local settings=()
  case $preset in win64|win32-tests) settings=("-DORVEX_WIN32_DIST_DIR=$(build_dir win32)/dist") ;; esac
  cmake -S "$orvex_root" --preset "$preset" -B "$tree" "${settings[@]}" >/dev/null &&
    cmake --build "$tree" $options "$@"
}

# test_preset PRESET [CTEST OPTIONS...]: the preset's tests in its tree, with the test preset's
# settings.
test_preset() {
  local preset=$1 tree options
  shift
  tree=$(build_dir "$preset") && options=$(preset_options test "$preset") || return 1
  ctest --test-dir "$tree" $options "$@"
}

# preset_options build|test PRESET: a build or test preset's settings as command-line options.
# `cmake --build --preset` and `ctest --preset` work in the preset's own tree only (ctest ignores
# --test-dir then), so a tree build_dir moved elsewhere is built and tested with these.
preset_options() {
  python3 - "$orvex_root/CMakePresets.json" "$1" "$2" <<'PY'
import json, sys
kind, name = sys.argv[2], sys.argv[3]
preset = next(p for p in json.load(open(sys.argv[1]))[kind + "Presets"] if p["name"] == name)
known = {"build": {"name", "configurePreset", "jobs"},
         "test": {"name", "configurePreset", "output", "execution"}}[kind]
unknown = ((set(preset) - known) | (set(preset.get("output", {})) - {"outputOnFailure"}) |
           (set(preset.get("execution", {})) - {"jobs", "timeout"}))
if unknown:
    sys.exit("preset_options: %s preset %s: no option for %s" % (kind, name, ", ".join(sorted(unknown))))
options = []
if "jobs" in preset: options += ["--parallel", str(preset["jobs"])]
if preset.get("output", {}).get("outputOnFailure"): options.append("--output-on-failure")
execution = preset.get("execution", {})
if "jobs" in execution: options += ["-j", str(execution["jobs"])]
if "timeout" in execution: options += ["--timeout", str(execution["timeout"])]
print(" ".join(options))
PY
}

# driver_name NAME: a value of driver/names.h, where the names the driver shares with the suite's
# other programs are written once (driver_name ID_TRAY_EXIT: the Exit command's id).
driver_name() { sed -n "s/^#define $1 //p" "$orvex_root/driver/names.h"; }

# ---------------------------------------------------------------- Wine
# A Unix path as Wine names it (Z: is /).
winpath() { echo "Z:${1//\//\\}"; }

# prefix_pid PREFIX NAME: the Unix pid of a process of the Wine prefix PREFIX whose program name
# (the first word of its command line) holds NAME; fails when none runs.
prefix_pid() {
  local p
  for p in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$p/cmdline" | head -1 | grep -qF -- "$2" || continue
    tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "WINEPREFIX=$1" || continue
    echo "${p#/proc/}"
    return 0
  done
  return 1
}

# copy_wine_runner DIR: cmake/wine-run.sh and this library, in their places relative to each other
# under DIR (DIR/cmake/wine-run.sh), for a user who may not read the source folder.
copy_wine_runner() {
  mkdir -p "$1/cmake" "$1/scripts" &&
    cp "$orvex_root/cmake/wine-run.sh" "$1/cmake/wine-run.sh" &&
    cp "$orvex_root/scripts/lib.sh" "$1/scripts/lib.sh"
}

# servers_stopped_at_exit BUILD_DIR: notes which of the build tree's servers run already
# (cmake/wine-run.sh --servers: the wine servers of its two prefixes and its Xvfb); when the
# script ends, also on a failure, the ones started meanwhile are stopped, and only those.
servers_stopped_at_exit() {
  _servers_build=$1
  _servers_before=$("$orvex_root/cmake/wine-run.sh" --servers "$_servers_build")
  trap _stop_new_servers EXIT
}
_stop_new_servers() {
  local status=$? kind pid
  while read -r kind pid; do
    [ -n "$kind" ] || continue
    grep -qxF "$kind $pid" <<<"$_servers_before" && continue
    "$orvex_root/cmake/wine-run.sh" --stop "$_servers_build" "$kind"
  done < <("$orvex_root/cmake/wine-run.sh" --servers "$_servers_build")
  exit "$status"
}

# ---------------------------------------------------------------- processes and waits
# A process and everything it started, children first.
kill_tree() {
  local c
  for c in $(ps -o pid= --ppid "$1" 2>/dev/null); do kill_tree "$c"; done
  kill "$1" 2>/dev/null
}

# process_ended PID: true once the process is gone (for wait_for).
process_ended() { ! kill -0 "$1" 2>/dev/null; }

# wait_for SECONDS COMMAND...: true as soon as the command succeeds, false when time is up
# (SECONDS times ORVEX_WAIT_SCALE where that is set: the emulated 32-bit guest is slower).
wait_for() {
  local until=$(( $(date +%s%N) / 1000000 + $1 * 1000 * ${ORVEX_WAIT_SCALE:-1} )); shift
  until "$@"; do
    [ $(( $(date +%s%N) / 1000000 )) -ge $until ] && return 1
    sleep 0.2
  done
}

# start_xvfb: an Xvfb of the caller's own; it takes the first free display number itself and
# writes it back once it accepts connections (-displayfd), so scripts and tests side by side
# never take the same one. Sets DISPLAY and XVFB_PID (the caller ends that process, and only
# that one); fails when no display came up within 10 s.
start_xvfb() {
  local f; f=$(mktemp)
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$f" </dev/null >/dev/null 2>&1 &
  XVFB_PID=$!
  if ! wait_for 10 grep -q '^[0-9][0-9]*$' "$f"; then rm -f "$f"; return 1; fi
  export DISPLAY=:$(head -n 1 "$f")
  rm -f "$f"
}

# The user a test runs a program as when file rights must bind it: root (how CI runs) hands
# it to $ORVEX_TEST_USER (default nobody); anyone else is such a user already. Sets TEST_USER;
# as_test_user COMMAND... runs the command as that user.
TEST_USER=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  TEST_USER=${ORVEX_TEST_USER:-nobody}
  as_test_user() { runuser -u "$TEST_USER" -- "$@"; }
else
  as_test_user() { "$@"; }
fi
