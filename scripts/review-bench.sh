#!/usr/bin/env bash
# The review benchmark: the stock and sales searches over a year of history,
# before and after the log-store upgrade, through `list` and through the
# desktop program's grid (see bench/review_bench.cpp). Starts
# its own MariaDB server and stops it at the end.
#
# usage: scripts/review-bench.sh [--stock-rows 4800000] [--sales 110000] [--periods day,week,month,year]
#                                [--stores old,upgraded] [--reuse] [--build DIR]
# Builds in build-bench/ (Release) unless --build names a folder already built.
# --reuse keeps the generated history of an earlier run (its server folder stays).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=""
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --stock-rows|--sales|--periods|--stores|--goods) args+=("$1" "$2"); shift 2 ;;
    --reuse) args+=("$1"); shift ;;
    --build) build=$2; shift 2 ;;
    *) echo "usage: scripts/review-bench.sh [--stock-rows N] [--sales N] [--periods LIST] [--stores LIST]" \
         "[--reuse] [--build DIR]" >&2; exit 2 ;;
  esac
done
if [ -z "$build" ]; then
  build=$root/build-bench
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)" --target review_bench review_grid_bench tavelo-push
fi
grid=()
# The desktop program's grid, where the build has it.
[ -x "$build/bench/review_grid_bench" ] && grid=(--grid "$build/bench/review_grid_bench")
work=$(cd "$build" && pwd)/review-bench-work
dbdir=$work/mariadb
mkdir -p "$work"
trap '"$root/tests/support/mariadb.sh" stop "$dbdir" >/dev/null || true' EXIT
# The server's temporary tables (the year's sorts) beside its data, not in a /tmp shared with others.
mkdir -p "$work/tmp"
export TMPDIR=$work/tmp
"$root/tests/support/mariadb.sh" start "$dbdir" >/dev/null
set -a
# shellcheck disable=SC1091
. "$dbdir/env"
set +a
"$build/bench/review_bench" --push "$build/src/tavelo-push" --dsn "$DSN" --port "$PORT" --user "$USER" \
  --password "$PASSWORD" --work "$work" "${grid[@]}" "${args[@]}"
