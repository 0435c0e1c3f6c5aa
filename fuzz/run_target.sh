#!/usr/bin/env bash
# run_target.sh TARGET CORPUS WORK RUNS [LIBFUZZER OPTIONS...]
# Runs one fuzz target for RUNS inputs from a fixed seed, starting from the
# checked-in CORPUS, which stays as it is: the inputs found on the way go to
# WORK, emptied first, and so does the input of a crash. A crash, a sanitizer
# report or a broken rule ends the run with a failure.
set -euo pipefail
target=$1 corpus=$2 work=$3 runs=$4
shift 4
rm -rf "$work"
mkdir -p "$work/found"
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
exec "$target" -seed=1 -runs="$runs" -artifact_prefix="$work/" -print_final_stats=1 "$@" \
  "$work/found" "$corpus"
