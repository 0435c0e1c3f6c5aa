#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine on each
# system of scripts/wine-system side by side (scripts/test-system: the users'
# Chinese system, and a Russian one whose two code pages differ on every
# letter), each with its own prefix, Xvfb display and wineserver; then the
# Windows-free code's tests and fuzz targets in the native build with
# sanitizers (build-native/). Arguments go to every CTest run (-R REGEX, ...).
# KORVANE_TEST_SYSTEMS="ru_RU" runs the Wine tests on the systems named only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
"$root/scripts/native.sh"

# Each system in its own prefix (scripts/wine-system).
unset KORVANE_WINE_SYSTEM KORVANE_WINEPREFIX
. "$root/scripts/wine-system"
read -r -a systems <<<"${KORVANE_TEST_SYSTEMS:-${wine_systems[*]}}"

# The runs of the systems, each in a process group of its own: ended whole
# when this script is stopped.
runs=()
cleanup() {
  for run in "${runs[@]}"; do kill -TERM -- "-$run" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The release test leaves its figures (package sizes, install times) here.
figures="$root/build/release-figures.txt"
rm -f "$figures"
# Each line of a run's output marked with its system.
markers=()
for system in "${systems[@]}"; do
  exec {marked}> >(sed -u "s/^/[$system] /")
  markers+=("$!")
  setsid "$root/scripts/test-system" "$system" "$@" </dev/null >&"$marked" 2>&1 &
  runs+=("$!")
  exec {marked}>&-
done
status=0
for run in "${runs[@]}"; do wait "$run" || status=$?; done
runs=()
wait "${markers[@]}"
if [ -f "$figures" ]; then
  echo "Release figures:"
  cat "$figures"
fi
# A sanitizer's first report ends the test with a failure.
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$root/build-native" --output-on-failure -j "$(nproc)" "$@" || status=$?
exit "$status"
