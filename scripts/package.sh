#!/usr/bin/env bash
# Makes the Debian packages into build/packages/:
#   tavelo-push_VERSION_ARCH.deb          the command line and its service (no Qt)
#   tavelo-push-desktop_VERSION_ARCH.deb  the desktop program (needs the first)
#
#   scripts/package.sh [--build-dir DIR] [--out DIR]
#   scripts/package.sh --icons    renders data/icons/*.png again from the SVG
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/package"
out="$root/build/packages"
icons=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --icons) icons=1; shift ;;
    *) echo "usage: $0 [--build-dir DIR] [--out DIR] | --icons" >&2; exit 2 ;;
  esac
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

if [ "$icons" -eq 1 ]; then
  install_missing librsvg2-bin
  for size in 16 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$root/data/icons/tavelo-push.svg" -o "$root/data/icons/tavelo-push-$size.png"
  done
  ls -l "$root/data/icons"
  exit 0
fi

"$root/scripts/install-deps.sh"
# dpkg-shlibdeps computes the dependencies; CPack finds the binaries with file.
install_missing dpkg-dev file

# Installed under /usr: the unit and the program home name that prefix.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DTAVELO_BUILD_TESTS=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
targets=(tavelo-push tavelo-push-man)
grep -q '^TAVELO_BUILD_DESKTOP:BOOL=ON' "$build/CMakeCache.txt" && targets+=(tavelo-push-desktop)
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target "${targets[@]}"

rm -rf "$build/cpack"
(cd "$build" && cpack -G DEB -B "$build/cpack")
mkdir -p "$out"
for deb in "$build"/cpack/*.deb; do
  name=$(dpkg-deb -f "$deb" Package)
  rm -f "$out/${name}"_*.deb
  cp "$deb" "$out/"
done
for deb in "$out"/*.deb; do
  echo "== $deb"
  dpkg-deb -f "$deb" Package Version Architecture Depends Recommends Suggests
done
