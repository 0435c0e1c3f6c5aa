#!/usr/bin/env bash
# A small drive for the full-disk test of the event log: "mount" mounts a
# tmpfs of 1 MB and maps it as the drive K: of the build's Wine prefix;
# "unmount" takes both away again. Without root rights it maps nothing, and
# the test skips itself.
#   small_drive.sh mount|unmount MOUNTPOINT
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
prefix="${KORVANE_WINEPREFIX:-$root/.cache/wine}"
link="$prefix/dosdevices/k:"
case "$1" in
  mount)
    if [ "$(id -u)" != 0 ] || [ ! -d "$prefix/dosdevices" ]; then
      echo "small_drive: no small drive (needs root rights and the Wine prefix)"
      exit 0
    fi
    mkdir -p "$2"
    mountpoint -q "$2" || mount -t tmpfs -o size=1m korvane-small "$2"
    ln -sfn "$2" "$link"
    ;;
  unmount)
    if [ -L "$link" ]; then rm -f "$link"; fi
    if mountpoint -q "$2"; then umount "$2"; fi
    ;;
esac
