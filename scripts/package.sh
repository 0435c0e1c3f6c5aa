#!/usr/bin/env bash
# Installs what is missing, builds, and makes the release packages into
# build/release/: the program's ZIP, the simulated handheld's ZIP and the
# per-user installer, all named with the version.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
out="$root/build/release"
rm -rf "$out/_CPack_Packages"
cpack --config "$root/build/CPackConfig.cmake" -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
(cd "$out" && ls -l -- *.zip *.exe)
