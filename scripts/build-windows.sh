#!/usr/bin/env bash
# Cross-compiles the Windows build with Debian's MinGW-w64, at the top of
# $WINDOWS_BUILD_DIR (default build-windows):
# - tavelo-push.exe (MinGW runtime linked in: nothing to install beside it
#   on Windows but an ODBC driver for the ERP's database) and the unit tests
#   of the pure layers (windows_unit_tests.exe);
# - tavelo-push-desktop.exe with Qt's DLLs and plugins beside it, the Qt
#   tests of the desktop program, and the installer
#   tavelo-push-setup-VERSION.exe. Qt for Windows is built once per machine
#   by scripts/build-qt-windows.sh (about half an hour on 2 cores) and found
#   in its cache afterwards. TAVELO_WINDOWS_DESKTOP=0 leaves this part out.
# Installs what is missing first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WINDOWS_BUILD_DIR:-$root/build-windows}
desktop=${TAVELO_WINDOWS_DESKTOP:-1}

# The POSIX thread model (x86_64-w64-mingw32-g++-posix) for std::thread and
# std::mutex; nlohmann/json and GoogleTest's sources are shared with Linux.
packages=(cmake make g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix nlohmann-json3-dev libgtest-dev)
[ "$desktop" = 1 ] && packages+=(nsis qt6-translations-l10n)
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

qt_prefix=""
targets=(tavelo-push windows_unit_tests)
if [ "$desktop" = 1 ]; then
  qt_prefix=$("$root/scripts/build-qt-windows.sh" | tail -n 1)
  targets+=(tavelo-push-desktop windows_qt_tests)
fi

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DTAVELO_QT_PREFIX="$qt_prefix" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
echo "built: $build/tavelo-push.exe"
[ "$desktop" = 1 ] || exit 0
echo "built: $build/tavelo-push-desktop.exe"

# The installer: the installed tree, the lists of its files for the install
# and removal sections, then makensis.
version=$(sed -n 's/^project(tavelo-push VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
out=$build/installer
rm -rf "$out"
mkdir -p "$out"
cmake --install "$build" --prefix "$out/stage" --component desktop >/dev/null
cp "$root/data/icons/tavelo-push.ico" "$out/"
(
  cd "$out/stage"
  : >"$out/files.nsh"
  : >"$out/uninstall.nsh"
  for dir in $(find . -type d | sort); do
    sub=${dir#.}
    sub=${sub#/}
    printf 'SetOutPath "$INSTDIR%s"\n' "${sub:+\\${sub//\//\\}}" >>"$out/files.nsh"
    for f in $(find "$dir" -maxdepth 1 -type f | sort); do
      rel=${f#./}
      printf 'File "%s"\n' "$out/stage/$rel" >>"$out/files.nsh"
      printf 'Delete "$INSTDIR\\%s"\n' "${rel//\//\\}" >>"$out/uninstall.nsh"
    done
  done
  printf 'SetOutPath "$INSTDIR"\n' >>"$out/files.nsh"
  # Folders last, deepest first; each only when empty.
  for dir in $(find . -mindepth 1 -type d | sort -r); do
    printf 'RMDir "$INSTDIR\\%s"\n' "$(echo "${dir#./}" | tr / '\\')" >>"$out/uninstall.nsh"
  done
)
setup=$build/tavelo-push-setup-$version.exe
makensis -V2 -DVERSION="$version" -DPUBLISHER="tavelo-push maintainers" -DSTAGE="$out/stage" \
  -DOUTFILE="$setup" "$root/packaging/windows/tavelo-push.nsi"
echo "built: $setup"
