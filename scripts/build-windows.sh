#!/usr/bin/env bash
# Cross-compiles the Windows build with Debian's MinGW-w64: tavelo-push.exe
# (MinGW runtime linked in: nothing to install beside it on Windows but an
# ODBC driver for the ERP's database) and the unit tests of the pure layers
# (windows_unit_tests.exe), both at the top of $WINDOWS_BUILD_DIR (default
# build-windows). Installs what is missing first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WINDOWS_BUILD_DIR:-$root/build-windows}

# The POSIX thread model (x86_64-w64-mingw32-g++-posix) for std::thread and
# std::mutex; nlohmann/json and GoogleTest's sources are shared with Linux.
packages=(cmake make g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix nlohmann-json3-dev libgtest-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}"
cmake --build "$build" -j"$(nproc)" --target tavelo-push windows_unit_tests
echo "built: $build/tavelo-push.exe"
