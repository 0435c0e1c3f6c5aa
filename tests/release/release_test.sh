#!/usr/bin/env bash
# The release as users get it, under Wine:
#   release_test.sh SOURCE_DIR BUILD_DIR RELEASE_PROBE_EXE
# Builds the ZIPs and the installer with CPack from the build's install rules,
# installs silently for the user into a folder of its own (with a blank and
# Chinese in its name), installs again with the simulated handheld, starts
# korvane from its Start-menu entry and finds its window, installs and
# removes the Explorer verb with the machine-wide classes refused, checks
# that the uninstaller refuses to run while korvane runs, closes korvane and
# uninstalls silently, and checks that nothing is left. Prints the packages'
# sizes, the installed size and the times of the silent install and
# uninstall, also into BUILD_DIR/release-figures.txt for scripts/test.sh.
set -euo pipefail
root=$1 build=$2 probe=$3
wine_run="$root/scripts/wine-run"
export WINEPREFIX="${KORVANE_WINEPREFIX:-$root/.cache/wine}"
"$wine_run" --prefix-only

work=$(mktemp -d "$WINEPREFIX/drive_c/korvane-release.XXXXXX")
folder="$work/用户 programs/Korvane"
winfolder="C:\\$(printf '%s' "${folder#"$WINEPREFIX/drive_c/"}" | tr / '\\')"
menu="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
cleanup() {
  [ -f "$folder/korvane.exe" ] && "$wine_run" "$probe" close "$winfolder" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAILED: $*"; exit 1; }
# /D= and _?= are taken only unquoted, so these command lines go through
# cmd, which passes them on as they are.
wine_cmd() { "$wine_run" cmd /c "$*"; }
ok() { echo "ok: $*"; }
seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(seconds)" 'BEGIN { printf "%.1f", b - a }'; }
mb() { awk -v n="$1" 'BEGIN { printf "%.2f MB", n / 1048576 }'; }

echo "== packages"
cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
installer="$work/packages/korvane-$version-win64.exe"
setup="$work/setup.exe"
winsetup="C:\\${work#"$WINEPREFIX/drive_c/"}\\setup.exe"
zip="$work/packages/korvane-$version-win64.zip"
simzip="$work/packages/korvane-$version-win64-simulated-handheld.zip"
for f in "$installer" "$zip" "$simzip"; do [ -f "$f" ] || fail "no $(basename "$f")"; done
expected=$'Korvane/README.txt\nKorvane/api/\nKorvane/api/brox.exe\nKorvane/ini/\nKorvane/korvane.exe'
[ "$(unzip -Z1 "$zip" | sort)" = "$expected" ] ||
  fail "the ZIP holds $(unzip -Z1 "$zip" | tr '\n' ' ')"
ok "the ZIP holds the program's files only"
unzip -Z1 "$simzip" | grep -qx 'Korvane/zemblor.exe' || fail "no zemblor.exe in the simulated handheld's ZIP"
ok "the simulated handheld's ZIP holds zemblor.exe"
cp "$installer" "$setup"

echo "== silent install for the user"
start=$(seconds)
wine_cmd "$winsetup" /S "/D=$winfolder" || fail "the installer ended with $?"
install_time=$(elapsed "$start")
for f in korvane.exe api/brox.exe README.txt uninstall.exe; do
  [ -f "$folder/$f" ] || fail "no $f"
done
[ -d "$folder/ini" ] && [ -z "$(ls -A "$folder/ini")" ] || fail "no empty ini folder"
[ ! -e "$folder/zemblor.exe" ] || fail "the simulated handheld is installed by default"
[ -f "$menu/Korvane.lnk" ] || fail "no Start-menu entry"
ok "files, empty ini folder, Start-menu entry; no simulated handheld"
installed_size=$(du -sb "$folder" | cut -f1)
"$wine_run" "$probe" installed "$winfolder" || fail "uninstall entry"

echo "== silent install again, with the simulated handheld"
wine_cmd "$winsetup" /S /SIMULATED "/D=$winfolder" || fail "the installer ended with $?"
[ -f "$folder/zemblor.exe" ] || fail "no zemblor.exe"
ok "zemblor.exe installed"

echo "== korvane from the Start menu"
"$wine_run" start /unix "$menu/Korvane.lnk" </dev/null >/dev/null 2>&1 || fail "start"
"$wine_run" "$probe" window "$winfolder" || fail "korvane's window"

echo "== Explorer verb with the machine-wide classes refused"
"$wine_run" "$probe" verb "$winfolder" on || fail "verb installed"
"$wine_run" "$probe" verb "$winfolder" off || fail "verb removed"
"$wine_run" "$probe" verb "$winfolder" on || fail "verb installed again"
grep -q '^gl=1' "$folder/ini/set.ini" || fail "gl=1 in set.ini"
ok "gl=1 in set.ini"

echo "== uninstall while korvane runs"
# As the uninstaller runs itself: from a copy, told the folder by _?=.
cp "$folder/uninstall.exe" "$work/un.exe"
code=0
wine_cmd "${winsetup%setup.exe}un.exe" /S "_?=$winfolder" || code=$?
[ "$code" -eq 2 ] || fail "the uninstaller ended with $code, not 2"
[ -f "$folder/korvane.exe" ] && [ -f "$folder/ini/set.ini" ] && [ -f "$menu/Korvane.lnk" ] ||
  fail "the refused uninstall removed files"
"$wine_run" "$probe" installed "$winfolder" >/dev/null || fail "the refused uninstall removed the entry"
ok "refused (exit code 2), nothing removed"

echo "== install while korvane runs"
code=0
wine_cmd "$winsetup" /S "/D=$winfolder" || code=$?
[ "$code" -eq 2 ] || fail "the installer ended with $code, not 2"
ok "refused (exit code 2)"
"$wine_run" "$probe" close "$winfolder" || fail "close korvane"

echo "== silent uninstall"
start=$(seconds)
"$wine_run" "$folder/uninstall.exe" /S || fail "the uninstaller ended with $?"
# The uninstaller runs on from a copy of itself; its end is when the folder
# and the Start-menu entry are gone.
for _ in $(seq 240); do
  [ ! -e "$folder" ] && [ ! -e "$menu/Korvane.lnk" ] && break
  sleep 0.25
done
uninstall_time=$(elapsed "$start")
[ ! -e "$folder" ] || fail "left: $(cd "$folder" && find . | tr '\n' ' ')"
[ -z "$(ls -A "$work/用户 programs")" ] || fail "left beside the folder"
[ ! -e "$menu/Korvane.lnk" ] || fail "the Start-menu entry is left"
ok "no folder, no Start-menu entry"
sleep 1
"$wine_run" "$probe" removed || fail "registry left"

echo "== figures"
{
  echo "installer $(basename "$installer"): $(stat -c %s "$installer") bytes ($(mb "$(stat -c %s "$installer")"))"
  echo "ZIP $(basename "$zip"): $(stat -c %s "$zip") bytes ($(mb "$(stat -c %s "$zip")"))"
  echo "ZIP $(basename "$simzip"): $(stat -c %s "$simzip") bytes ($(mb "$(stat -c %s "$simzip")"))"
  echo "installed program without the simulated handheld: $installed_size bytes ($(mb "$installed_size"))"
  echo "silent install: $install_time s; silent uninstall: $uninstall_time s"
} | tee "$build/release-figures.txt"
