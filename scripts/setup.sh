#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 and builds the
# target libraries into .deps/. Quiet and quick when everything is there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps="$root/.deps"
prefix="$deps/mingw64"

packages=(
  cmake ninja-build
  clang libclang-rt-dev llvm
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev
  wine wine64 xvfb xauth xdotool
  googletest
  fonts-wqy-microhei
  dpkg-dev
  locales
  imagemagick
  nsis
  unzip
)

sudo_() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done

updated=
apt_update() {
  [ -n "$updated" ] && return
  sudo_ apt-get update -qq
  updated=1
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt_update
  sudo_ env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# Source entries for apt-get source, mirroring the distribution's binary
# entries; added only when there are none.
add_source_entries() {
  local added
  added=$(sudo_ "$root/scripts/apt-source-entries")
  if [ -n "$added" ]; then
    echo "setup: added the source entries $added"
    updated=
  fi
  apt_update
}

# Unpacks Debian's source package $1 (optionally =version $2) into $src/$1.
unpack_source() {
  add_source_entries
  rm -rf "$src"
  mkdir -p "$src"
  chmod 777 "$src" # apt's download user writes here
  (cd "$src" && apt-get source -qq --download-only "$1${2:+=$2}" >/dev/null &&
     dpkg-source -x --no-check ./*.dsc "$1" >/dev/null)
}

src="$deps/src"

# libjpeg-turbo for the target, from Debian's source package.
if [ ! -f "$prefix/lib/libjpeg.a" ]; then
  echo "setup: building libjpeg-turbo for MinGW-w64"
  unpack_source libjpeg-turbo
  cmake -S "$src/libjpeg-turbo" -B "$src/build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DWITH_JPEG8=ON >/dev/null
  cmake --build "$src/build" >/dev/null
  cmake --install "$src/build" >/dev/null
  rm -rf "$src"
fi

# minizip (zlib's contrib, which reads ZIP archives through zlib) for the
# target, from Debian's zlib source package in the version of the system's
# zlib; zlib itself is libz-mingw-w64-dev.
if [ ! -f "$prefix/lib/libminizip.a" ]; then
  echo "setup: building minizip for MinGW-w64"
  unpack_source zlib "$(dpkg-query -W -f='${source:Version}' zlib1g)"
  mz="$src/zlib/contrib/minizip"
  for f in ioapi unzip iowin32; do
    x86_64-w64-mingw32-gcc-posix -O2 -w -c "$mz/$f.c" -o "$src/$f.o"
  done
  mkdir -p "$prefix/lib" "$prefix/include/minizip"
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libminizip.a.new" "$src"/*.o
  cp "$mz"/ioapi.h "$mz"/unzip.h "$mz"/iowin32.h "$prefix/include/minizip/"
  mv "$prefix/lib/libminizip.a.new" "$prefix/lib/libminizip.a"
  rm -rf "$src"
fi

# Wine maps Windows file names to Unix ones in the C library's character set:
# without these locales, names outside ASCII cannot be created (the tests'
# Russian system, the release test's users on a Western system in en_US, and
# the tests of the loader's words in de_DE and ja_JP too).
for loc in zh_CN en_US de_DE ru_RU ja_JP; do
  if ! locale -a 2>/dev/null | grep -qix "$loc.utf-\?8"; then
    sudo_ localedef -i "$loc" -f UTF-8 "$loc.UTF-8"
  fi
done

# The Wine prefixes the programs and tests run in, one per system
# (scripts/wine-system).
. "$root/scripts/wine-system"
for system in "${wine_systems[@]}"; do
  KORVANE_WINE_SYSTEM=$system "$root/scripts/wine-run" --prefix-only
done
