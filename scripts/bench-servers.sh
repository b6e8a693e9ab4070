# Sourced by the benchmark scripts. bench_servers_begin BUILD_DIR notes which of the build's
# servers run already (cmake/wine-run.sh answers which: the wine servers of its two prefixes and
# its Xvfb); when the script ends, also on a failure, the ones started meanwhile are stopped,
# and only those.
_bench_wine_run="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cmake/wine-run.sh"

bench_servers_end() {
  local status=$? kind pid
  while read -r kind pid; do
    [ -n "$kind" ] || continue
    grep -qxF "$kind $pid" <<<"$_bench_before" && continue
    "$_bench_wine_run" --stop "$_bench_build" "$kind"
  done < <("$_bench_wine_run" --servers "$_bench_build")
  exit "$status"
}

bench_servers_begin() {
  _bench_build=$1
  _bench_before=$("$_bench_wine_run" --servers "$_bench_build")
  trap bench_servers_end EXIT
}
