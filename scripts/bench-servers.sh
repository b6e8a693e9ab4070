# Sourced by the benchmark scripts. bench_servers_begin BUILD_DIR notes which of the build's
# servers run already (the wine servers of its two prefixes, and the Xvfb cmake/wine-run.sh
# starts); when the script ends, also on a failure, the ones it started are stopped by process
# id, and only those.

# Unix pid of the wineserver serving prefix $1, if one runs.
bench_wineserver_pid() {
  local p
  for p in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$p/cmdline" | head -1 | grep -q 'wineserver' || continue
    tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "WINEPREFIX=$1" || continue
    echo "${p#/proc/}"
    return 0
  done
  return 1
}

# "kind pid" for every server of the build that runs now.
bench_servers_running() {
  local pre pid
  for pre in wineprefix wineprefix-null; do
    pid=$(bench_wineserver_pid "$_bench_build/$pre") && echo "$pre $pid"
  done
  if [ -f "$_bench_build/wine-xvfb.pid" ]; then
    pid=$(cat "$_bench_build/wine-xvfb.pid")
    kill -0 "$pid" 2>/dev/null && echo "xvfb $pid"
  fi
  return 0
}

bench_servers_end() {
  local status=$? kind pid
  while read -r kind pid; do
    [ -n "$kind" ] || continue
    grep -qxF "$kind $pid" <<<"$_bench_before" && continue
    case $kind in
      xvfb)
        kill "$pid" 2>/dev/null || true
        rm -f "$_bench_build/wine-xvfb.pid" "$_bench_build/wine-xvfb.display" ;;
      *)
        # The server ends its prefix's programs first; then it is gone, or ended by its pid.
        WINEPREFIX="$_bench_build/$kind" "${WINESERVER:-wineserver}" -k 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill "$pid" 2>/dev/null || true ;;
    esac
  done < <(bench_servers_running)
  exit "$status"
}

bench_servers_begin() {
  _bench_build=$1
  _bench_before=$(bench_servers_running)
  trap bench_servers_end EXIT
}
