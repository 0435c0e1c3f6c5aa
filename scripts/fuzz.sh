#!/usr/bin/env bash
# Runs the fuzz targets for longer than the test run does.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Each target (all of them when none is named: listing_fuzz, brox_fuzz,
# command_line_fuzz) runs SECONDS seconds (default 300) from a random seed,
# starting from its checked-in corpus. The inputs found go to
# build-native/fuzz/<target>.long/found and the input of a crash beside it;
# copy a small one worth keeping into fuzz/corpus/<target>/. A crash, a
# sanitizer report or a broken rule stops the target and fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(listing_fuzz brox_fuzz command_line_fuzz)

"$root/scripts/setup.sh"
"$root/scripts/native.sh" >/dev/null

status=0
for target in "${targets[@]}"; do
  echo "fuzz: $target for $seconds s"
  work="$root/build-native/fuzz/$target.long"
  rm -rf "$work"
  mkdir -p "$work/found"
  if ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$root/build-native/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/found" "$root/fuzz/corpus/$target" >"$work/log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$work/log" || true
  else
    status=1
    echo "fuzz: $target FAILED, see $work/log" >&2
    tail -n 30 "$work/log" >&2
  fi
done
exit "$status"
