#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (the private MariaDB
# server and the local platform are started by the tests themselves): the
# Windows build under Wine first, then (as root, on a machine that may be
# changed) the Debian packages installed, checked and purged, then
# everything under ctest. TAVELO_SKIP_WINDOWS=1 and TAVELO_SKIP_PACKAGES=1
# leave those parts out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
# The T-SQL grammar the syntax test feeds every SQL Server statement to.
if [ ! -d "$build/tsql/node_modules/node-sql-parser" ]; then
  mkdir -p "$build/tsql"
  npm install --no-save --no-audit --no-fund --prefix "$build/tsql" node-sql-parser@5 >/dev/null
fi
if [ "${TAVELO_SKIP_WINDOWS:-0}" != 1 ]; then
  "$root/scripts/test-windows.sh"
fi
if [ "${TAVELO_SKIP_PACKAGES:-0}" != 1 ] && [ "$(id -u)" -eq 0 ]; then
  "$root/scripts/package.sh"
  "$root/tests/packaging/test-packages.sh"
fi
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
