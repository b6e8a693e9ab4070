# What the project's scripts share; sourced, never run.

# A test script's checks: each one says ok or FAIL; the script ends failing when any failed.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures+1)); }
ok() { echo "ok: $*"; }

# A Unix path as Wine names it (Z: is /).
winpath() { echo "Z:${1//\//\\}"; }

# A process and everything it started, children first.
kill_tree() {
  local c
  for c in $(ps -o pid= --ppid "$1" 2>/dev/null); do kill_tree "$c"; done
  kill "$1" 2>/dev/null
}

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
