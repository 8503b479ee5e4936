#!/usr/bin/env bash
# Debian's own checker on the two packages: lintian must report no error on
# either (warnings and notes are shown for reading). Needs no root and
# changes nothing on the machine; tests/packaging/test-packages.sh runs it too.
#
#   tests/packaging/lint-packages.sh [PACKAGE_DIR]
#
# PACKAGE_DIR (default build/packages) holds tavelo-push_*.deb and
# tavelo-push-desktop_*.deb; scripts/package.sh makes them when it holds none.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
pkgdir=${1:-$root/build/packages}

if ! command -v lintian >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends lintian >/dev/null
  else
    echo "lint-packages: lintian is not installed (apt-get install lintian)" >&2
    exit 2
  fi
fi

shopt -s nullglob
debs=("$pkgdir"/tavelo-push_*.deb "$pkgdir"/tavelo-push-desktop_*.deb)
if [ ${#debs[@]} -ne 2 ]; then
  echo "== making the packages into $pkgdir"
  "$root/scripts/package.sh" --out "$pkgdir" || exit 1
  debs=("$pkgdir"/tavelo-push_*.deb "$pkgdir"/tavelo-push-desktop_*.deb)
fi
[ ${#debs[@]} -eq 2 ] || { echo "lint-packages: expected one package of each in $pkgdir" >&2; exit 2; }

failures=0
for deb in "${debs[@]}"; do
  name=$(dpkg-deb -f "$deb" Package)
  echo "== lintian $(basename "$deb")"
  out=$(lintian --tag-display-limit 0 "$deb" 2>&1)
  rc=$?
  [ -n "$out" ] && sed 's/^/     | /' <<<"$out"
  # lintian's own exit status is 2 when it could not check at all.
  if [ $rc -ge 2 ] || grep -q '^E: ' <<<"$out"; then
    echo "FAIL lintian reports errors on $name"
    failures=$((failures + 1))
  else
    echo "ok   lintian reports no error on $name"
  fi
done
echo "== $failures packages with errors"
[ "$failures" -eq 0 ]
