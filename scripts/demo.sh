#!/usr/bin/env bash
# The main job on a built-in demo. For now: builds the program and shows what
# it knows; the push demo against a local ERP database follows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
bin=$build/src/tavelo-push
"$bin" --help
echo
echo "Supported ERP kinds:"
"$bin" registry
echo
echo "The statement that tests a connection to an nfky (MySQL) database:"
"$bin" sql ServerTimeSql --erp 3
echo
