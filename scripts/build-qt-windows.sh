#!/usr/bin/env bash
# Builds Qt for 64-bit Windows once per machine, from Debian's own qt6-base
# source (the version of the host tools that the cross build runs: moc, rcc,
# uic), with Debian's MinGW-w64, and installs it into a cache folder outside
# the checkout. A later run finds it there and builds nothing. Prints the
# install prefix on its last line.
#
#   scripts/build-qt-windows.sh            # build if missing, print the prefix
#   scripts/build-qt-windows.sh --prefix   # print the prefix only
#
# The cache: /var/cache/tavelo-push as root, else $XDG_CACHE_HOME/tavelo-push
# (or ~/.cache/tavelo-push); TAVELO_QT_CACHE overrides it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

install_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

install_packages qt6-base-dev-tools qt6-base-dev cmake ninja-build dpkg-dev \
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix

# The source must match the host tools exactly.
version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
upstream=${version%%+*}   # 6.4.2+dfsg-10 -> 6.4.2

# What Qt is built with; a change of these gives another cache folder.
options=(
  -DBUILD_SHARED_LIBS=ON
  -DCMAKE_BUILD_TYPE=Release
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DFEATURE_sql=OFF
  -DFEATURE_xml=OFF
  -DFEATURE_printsupport=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_opengl=OFF
  -DINPUT_opengl=no
  -DFEATURE_dynamicgl=OFF
  -DFEATURE_vulkan=OFF
  -DFEATURE_openssl=OFF
  -DFEATURE_jpeg=OFF
  -DFEATURE_gif=OFF
  -DFEATURE_sql_sqlite=OFF
  -DFEATURE_textmarkdownreader=OFF
  -DFEATURE_textmarkdownwriter=OFF
  # The windows platform plugin of 6.4 takes its DirectWrite font database
  # from Gui, which builds it only with Direct2D on.
  -DFEATURE_direct2d=ON
  # Debian's repacked source has no src/3rdparty/wintab.
  -DFEATURE_tabletevent=OFF
)
digest=$(printf '%s\n' "$version" "${options[@]}" | md5sum | cut -c1-8)

if [ -n "${TAVELO_QT_CACHE:-}" ]; then
  cache=$TAVELO_QT_CACHE
elif [ "$(id -u)" -eq 0 ]; then
  cache=/var/cache/tavelo-push
else
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/tavelo-push
fi
prefix=$cache/qt6-mingw64-$upstream-$digest

if [ "${1:-}" = --prefix ]; then
  echo "$prefix"
  exit 0
fi
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

# One build at a time; a second run waits for the first and finds its result.
mkdir -p "$cache"
exec 9>"$cache/.build-qt-windows.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

started=$(date +%s)
work=$cache/qt6-mingw64-$upstream-$digest.work
mkdir -p "$work"
echo "build-qt-windows: building Qt $upstream for Windows into $prefix (about half an hour on 2 cores, once)" >&2

# Debian's source package, through a private apt configuration holding one
# deb-src entry: the machine's own sources stay as they are.
src=$work/source
if [ ! -f "$src/.unpacked" ]; then
  apt_dir=$work/apt
  mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial"
  uri=http://deb.debian.org/debian
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  cat >"$apt_dir/sources/debian-src.sources" <<EOF
Types: deb-src
URIs: $uri
Suites: bookworm bookworm-updates
Components: main
Signed-By: $keyring

Types: deb-src
URIs: ${uri}-security
Suites: bookworm-security
Components: main
Signed-By: $keyring
EOF
  apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources"
            -o "Dir::State::Lists=$apt_dir/lists" -o "Debug::NoLocking=1")
  echo "build-qt-windows: fetching the qt6-base $version source" >&2
  apt-get "${apt_opts[@]}" update -q >&2
  rm -rf "$work/fetch" "$src"
  mkdir -p "$work/fetch"
  (cd "$work/fetch" && apt-get "${apt_opts[@]}" source --download-only "qt6-base=$version" >&2)
  (cd "$work/fetch" && dpkg-source --no-check -x ./*.dsc "$src" >&2)
  touch "$src/.unpacked"
fi

# A build left by an interrupted run goes on where it stopped.
build=$work/build
echo "build-qt-windows: configuring" >&2
cmake -S "$src" -B "$build" -G Ninja \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
  -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix \
  -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix \
  -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres \
  -DCMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32 \
  -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
  -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  "${options[@]}" >"$work/configure.log" 2>&1 || { tail -40 "$work/configure.log" >&2; exit 1; }

echo "build-qt-windows: compiling (progress in $work/build.log)" >&2
if ! cmake --build "$build" -j"$(nproc)" >"$work/build.log" 2>&1; then
  tail -40 "$work/build.log" >&2
  exit 1
fi
rm -rf "$prefix"
cmake --install "$build" >"$work/install.log" 2>&1 || { tail -40 "$work/install.log" >&2; exit 1; }
touch "$prefix/.complete"
rm -rf "$build"
echo "build-qt-windows: Qt $upstream for Windows built in $(( ($(date +%s) - started) / 60 )) min" >&2
echo "$prefix"
