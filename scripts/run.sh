#!/usr/bin/env bash
# Installs what is missing, builds the programs, and starts korvane against
# the simulated handheld, in the application folder build/korvane/. Stays in
# the foreground until korvane's window is closed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Said before a minute of installing and building, not after.
if [ -z "${DISPLAY:-}" ]; then
  echo "run: no X display (DISPLAY is not set); korvane needs one to show its window." >&2
  echo "run: without a screen, make a virtual one (scripts/setup.sh installs Xvfb):" >&2
  echo "run:   scripts/setup.sh && { Xvfb :5 & } && DISPLAY=:5 scripts/run.sh" >&2
  exit 1
fi
"$root/scripts/setup.sh"
# Only the programs korvane starts; the tests and benchmarks are test.sh's.
"$root/scripts/build.sh" korvane zemblor brox java_stand_in excel_sim
app="$root/build/korvane"
if [ ! -f "$app/korvane.exe" ]; then
  echo "run: korvane.exe is not part of this build yet; built so far:" >&2
  (cd "$app" && find . -name '*.exe' | sort) >&2
  exit 1
fi
"$root/scripts/register-sims"
cd "$app"
exec "$root/scripts/wine-run" "$app/korvane.exe"
