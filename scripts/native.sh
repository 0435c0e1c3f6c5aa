#!/usr/bin/env bash
# Configures (once) and builds build-native/: the Windows-free code (core/,
# brox's decisions, the simulators' logic), its tests and the fuzz targets,
# built natively with clang, AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -f "$root/build-native/build.ninja" ]; then
  cmake -S "$root" -B "$root/build-native" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/clang-sanitizers.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_FUZZ=ON >/dev/null
fi
cmake --build "$root/build-native"
