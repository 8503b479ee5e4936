#!/usr/bin/env bash
# The soak: K `tavelo-push run` agents on one nfky database while a writer
# adds documents and random faults hit the platform, the server and the
# agents; then a calm period and the check of the whole history (see
# docs/reliability.md). Starts its own MariaDB server (the faults restart
# it) and stops it at the end.
#
# usage: scripts/soak.sh [--cycles N] [--seed S] [--agents K] [--minutes M] [--build DIR] [--work DIR]
#                        [--tick-ms MS] [--calm-seconds S] [--fault-gap SECONDS] [--faults kind,kind]
#                        [--no-build] [--check-only]
# --check-only checks again what the last run in the work folder left.
# Without --seed a random seed is taken and printed; the same seed injects the
# same faults in the same order.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=""
build_first=1
check_only=0
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --no-build) build_first=0; shift ;;
    --check-only) check_only=1; args+=(--check-only); shift ;;
    --cycles|--seed|--agents|--minutes|--tick-ms|--calm-seconds|--fault-gap|--faults|--http-timeout)
      [ $# -ge 2 ] || { echo "soak.sh: $1 needs a value" >&2; exit 2; }
      args+=("$1" "$2"); shift 2 ;;
    *) sed -n '8,13p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
case " ${args[*]-} " in
  *" --seed "*) ;;
  *) args+=(--seed "$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')") ;;
esac
work=${work:-$build/soak-work}

[ "$build_first" = 0 ] || cmake --build "$build" -j2 --target tavelo-soak tavelo-push platform-sim >/dev/null
mkdir -p "$work"
dbdir=$work/mariadb
# Every run starts from a fresh work folder (the server's data folder stays).
[ "$check_only" = 1 ] || find "$work" -mindepth 1 -maxdepth 1 ! -name mariadb -exec rm -rf {} +
cleanup() { "$root/tests/support/mariadb.sh" stop "$dbdir" >/dev/null 2>&1 || true; }
trap cleanup EXIT
"$root/tests/support/mariadb.sh" start "$dbdir" >/dev/null
set -a
# shellcheck disable=SC1091
. "$dbdir/env"
set +a
"$build/tests/soak/tavelo-soak" --push "$build/src/tavelo-push" --mariadb-script "$root/tests/support/mariadb.sh" \
  --db-dir "$dbdir" --work "$work/run" "${args[@]}"
