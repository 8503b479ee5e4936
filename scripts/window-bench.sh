#!/usr/bin/env bash
# The desktop window's responsiveness (bench/window_bench.cpp): the largest
# delay of a timer on the window's thread while the engine pushes a backlog
# of sales and while the settings window prepares a database of that size.
# Starts its own MariaDB server and local platform, and stops them at the end.
#
# usage: scripts/window-bench.sh [--sales 10000] [--build DIR]
# Builds in build-bench/ (Release) unless --build names a folder already built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=""
sales=10000
while [ $# -gt 0 ]; do
  case "$1" in
    --sales) sales=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "usage: scripts/window-bench.sh [--sales N] [--build DIR]" >&2; exit 2 ;;
  esac
done

if [ -z "$build" ]; then
  build=$root/build-bench
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)" --target window_bench platform-sim
fi
work=$build/window-bench-work
mkdir -p "$work"
dbdir=$work/mariadb

sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  "$root/tests/support/mariadb.sh" stop "$dbdir" >/dev/null || true
}
trap cleanup EXIT
"$root/tests/support/mariadb.sh" start "$dbdir" >/dev/null
set -a
# shellcheck disable=SC1091
. "$dbdir/env"  # PORT SOCKET ODBCSYSINI ODBCINI DSN USER PASSWORD
set +a

"$build/tools/platform-sim/platform-sim" --port 0 >"$work/platform-sim.out" 2>&1 &
sim_pid=$!
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/platform-sim.out")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "window-bench.sh: platform-sim did not start" >&2; cat "$work/platform-sim.out" >&2; exit 1; }

echo "window benchmark: $sales sales; $(nproc) cores"
TAVELO_DB_PASSWORD=$PASSWORD "$build/bench/window_bench" --sim "http://127.0.0.1:$port/" --dsn "$DSN" \
  --db-user "$USER" --sales "$sales" --work "$work"
