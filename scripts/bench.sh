#!/usr/bin/env bash
# The backlog benchmark: one push cycle over N new sales against the floor of
# the same database work (see bench/backlog_bench.cpp). Starts its own
# MariaDB server and local platform, and stops them at the end.
#
# usage: scripts/bench.sh [--sizes 1000,10000,50000,200000] [--floor-sizes 1000,10000,50000]
#                        [--charsets utf8mb4,utf8] [--max-elements 1000] [--no-index N|0] [--build DIR]
#        scripts/bench.sh --smoke --db-dir DIR --build DIR   (the test suite's small run)
# Builds in build-bench/ (Release) unless --build names a folder already built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=""
sizes=1000,10000,50000,200000
floorsizes=1000,10000,50000
charsets=utf8mb4,utf8
maxelements=1000
noindex=0
dbdir=""
smoke=0
usage() {
  echo "usage: scripts/bench.sh [--sizes LIST] [--floor-sizes LIST] [--charsets utf8mb4,utf8]" \
    "[--max-elements N] [--no-index N|0] [--build DIR]" >&2
  echo "       scripts/bench.sh --smoke --db-dir DIR --build DIR" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes=$2; shift 2 ;;
    --floor-sizes) floorsizes=$2; shift 2 ;;
    --charsets) charsets=$2; shift 2 ;;
    --max-elements) maxelements=$2; shift 2 ;;
    --no-index) noindex=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --db-dir) dbdir=$2; shift 2 ;;
    # Small, and several requests per upload.
    --smoke) smoke=1; sizes=100; floorsizes=100; charsets=utf8mb4; maxelements=30; noindex=0; shift ;;
    *) usage ;;
  esac
done

if [ -z "$build" ]; then
  build=$root/build-bench
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)" --target backlog_bench tavelo-push platform-sim
fi
work=$build/bench-work
mkdir -p "$work"

# The database server: the caller's (smoke run) or a private one.
own_db=0
if [ -z "$dbdir" ]; then
  dbdir=$work/mariadb
  own_db=1
fi
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  [ "$own_db" = 1 ] && "$root/tests/support/mariadb.sh" stop "$dbdir" >/dev/null || true
}
trap cleanup EXIT
"$root/tests/support/mariadb.sh" start "$dbdir" >/dev/null
set -a
# shellcheck disable=SC1091
. "$dbdir/env"
set +a

"$build/tools/platform-sim/platform-sim" --port 0 >"$work/platform-sim.out" 2>&1 &
sim_pid=$!
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/platform-sim.out")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "bench.sh: platform-sim did not start" >&2; cat "$work/platform-sim.out" >&2; exit 1; }

[ "$smoke" = 1 ] || echo "backlog benchmark: sizes $sizes (floor at $floorsizes); ERP databases in $charsets;" \
  "MAXELEMENTSPERPOST $maxelements; without the document-number index: $noindex (0: skipped); $(nproc) cores"
"$build/bench/backlog_bench" --push "$build/src/tavelo-push" --sim "http://127.0.0.1:$port/" --dsn "$DSN" \
  --sizes "$sizes" --floor-sizes "$floorsizes" --charsets "$charsets" --max-elements "$maxelements" \
  --no-index "$noindex" --work "$work"
