#!/usr/bin/env bash
# The release test on a machine without one of the programs it needs: it
# names the missing program and makes nothing, for each of a few programs.
#   tools_test.sh SOURCE_DIR
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every program on PATH, as the first of its name on PATH.
bin="$work/bin"
mkdir -p "$bin"
IFS=: read -ra folders <<<"$PATH"
for folder in "${folders[@]}"; do
  [ -d "$folder" ] && cp -sn "$folder"/* "$bin"/ 2>/dev/null || true
done

status=0
for absent in unzip wine cpack; do
  target=$(readlink "$bin/$absent")
  rm "$bin/$absent"
  build="$work/build-$absent"
  mkdir -p "$build"
  code=0
  out=$(PATH="$bin" bash "$root/tests/release/release_test.sh" "$root" "$build" "$work/probe.exe" 2>&1) ||
    code=$?
  if [ "$code" -ne 0 ] && grep -q "needs $absent," <<<"$out" && [ -z "$(ls -A "$build")" ]; then
    echo "ok: without $absent: $out"
  else
    echo "FAILED: without $absent: exit code $code, made: $(ls -A "$build" | tr '\n' ' '), said: $out"
    status=1
  fi
  ln -s "$target" "$bin/$absent"
done
exit $status
