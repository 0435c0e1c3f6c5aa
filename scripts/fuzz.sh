#!/usr/bin/env bash
# Runs the fuzz targets for longer than the test run does, and reports how
# much of the code each one reached.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Each target (all of them when none is named: listing_fuzz, brox_fuzz,
# command_line_fuzz) runs SECONDS seconds (default 300) from a random seed,
# starting from its checked-in corpus. The inputs found go to
# build-native/fuzz/<target>.long/found and the input of a crash beside it;
# copy a small one worth keeping into fuzz/corpus/<target>/. A crash, a
# sanitizer report or a broken rule stops the target and fails the run.
#
# Afterwards the corpus and the inputs found are run once more by a build
# with clang's source-based coverage (build-coverage/), and llvm-cov prints
# the line and branch coverage of the project's code each target reached:
# per file, then the file the target is about in one line
# "coverage: <target> <file> lines ... branches ...".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(listing_fuzz brox_fuzz command_line_fuzz)
declare -A subject=([listing_fuzz]=listing.cpp [brox_fuzz]=broxcore.cpp
  [command_line_fuzz]=command_line.cpp)

"$root/scripts/setup.sh"
"$root/scripts/native.sh" >/dev/null

coverage="$root/build-coverage"
if [ ! -f "$coverage/build.ninja" ]; then
  flags="-fsanitize=fuzzer-no-link -fprofile-instr-generate -fcoverage-mapping"
  cmake -S "$root" -B "$coverage" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DKORVANE_FUZZ=ON -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
fi
cmake --build "$coverage" --target "${targets[@]}" >/dev/null

# The coverage of the project's own code: not the targets' checking code,
# the standard library or the test framework.
report() {
  local target=$1 profile=$2
  llvm-cov report "$coverage/fuzz/$target" -instr-profile="$profile" \
    -ignore-filename-regex='(^/usr/|/fuzz/|googletest)'
}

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

  rm -f "$work"/coverage-*.profraw
  LLVM_PROFILE_FILE="$work/coverage-%p.profraw" \
    "$coverage/fuzz/$target" -runs=0 "$work/found" "$root/fuzz/corpus/$target" \
    >"$work/coverage.log" 2>&1 || true
  llvm-profdata merge -sparse "$work"/coverage-*.profraw -o "$work/coverage.profdata"
  report "$target" "$work/coverage.profdata" | tee "$work/coverage.txt"
  awk -v target="$target" -v file="${subject[$target]}" '$1 == file || $1 ~ ("/" file "$") {
    printf "coverage: %s %s lines %s (%d of %d), branches %s (%d of %d)\n",
      target, file, $10, $8 - $9, $8, $13, $11 - $12, $11 }' "$work/coverage.txt"
done
exit "$status"
