#!/usr/bin/env bash
# Runs the app tests named *OnAFullDisk* with a small tmpfs to fill, named to
# them in KORVANE_FULL_DISK as a Windows folder (Wine's Z: drive is "/"):
#   full_disk_test.sh WINE_RUN TEST_EXE
# Ends with 77 (skipped) where no tmpfs can be mounted.
set -euo pipefail
wine_run=$1 test_exe=$2
mount_point=$(mktemp -d /tmp/korvane-full-disk.XXXXXX)
as_root=()
[ "$(id -u)" = 0 ] || as_root=(sudo -n)
cleanup() {
  "${as_root[@]}" umount "$mount_point" 2>/dev/null || true
  rmdir "$mount_point"
}
trap cleanup EXIT
if ! "${as_root[@]}" mount -t tmpfs -o size=4m,mode=1777 tmpfs "$mount_point" 2>/dev/null; then
  echo "skipped: no tmpfs can be mounted here"
  exit 77
fi
export KORVANE_FULL_DISK="Z:$(printf '%s' "$mount_point" | tr / '\\')"
"$wine_run" "$test_exe" --gtest_filter='*OnAFullDisk*'
