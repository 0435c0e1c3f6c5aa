#!/usr/bin/env bash
# The installed release for a new user, whatever the letters of the user's
# name and the code pages of the system:
#   user_test.sh packages SOURCE_DIR BUILD_DIR
#       builds the installer once into BUILD_DIR/release-user/packages
#   user_test.sh row SOURCE_DIR BUILD_DIR RELEASE_PROBE_EXE LABEL NAME LOCALE
#       one row of the table: a fresh Wine prefix of its own whose user is
#       NAME (Søren, 张伟, Дмитрий, ...) in LOCALE (en_US.UTF-8: code pages
#       1252 and 437; zh_CN.UTF-8: 936; ru_RU.UTF-8: 1251 and 866), on an X
#       display of its own; the installer run silently with every default
#       (install folder, save and screenshot folders) and the simulated
#       handheld; then korvane, started from its Start-menu entry, saves two
#       modules, deletes one, installs it back and runs both reports on a
#       saved one (release_probe user). Each step
#       succeeds, or is refused before it runs where no form of a path can be
#       written (none is, where short names are kept, as Wine keeps them).
# Prints where the installer put korvane and its folders, each step's time,
# and one line "row LABEL: ..." with the row's result.
set -euo pipefail
mode=$1 root=$2 build=$3
packages="$build/release-user/packages"

for program in wine wineserver wineboot cpack Xvfb iconv sed find date awk mktemp; do
  command -v "$program" >/dev/null 2>&1 ||
    { echo "FAILED: user_test.sh needs $program (scripts/setup.sh installs it)"; exit 1; }
done

if [ "$mode" = packages ]; then
  rm -rf "$packages"
  mkdir -p "$packages"
  cpack --config "$build/CPackConfig.cmake" -B "$packages" >"$packages/cpack.log" 2>&1 ||
    { cat "$packages/cpack.log"; echo "FAILED: cpack"; exit 1; }
  ls "$packages"/korvane-*-win64.exe >/dev/null || { echo "FAILED: no installer"; exit 1; }
  echo "ok: the installer in $packages"
  exit 0
fi

probe=$4 label=$5 name=$6 locale=$7
installer=$(ls "$packages"/korvane-*-win64.exe 2>/dev/null | head -1 || true)
[ -n "$installer" ] || { echo "FAILED: no installer: the test release_user_packages makes it"; exit 1; }

# The prefix and home of this row alone, made fresh; Wine names Unix files in
# the locale's character set (scripts/setup.sh generates both locales).
export WINEPREFIX="$build/release-user-$label" HOME="$build/release-user-$label.home"
export LANG=$locale LC_ALL=$locale WINEUSERNAME=$name USER=$name LOGNAME=$name
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
unset WINEPATH
xvfb=
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$HOME"
}
trap cleanup EXIT
if [ -e "$WINEPREFIX" ]; then
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
fi
rm -rf "$HOME"
mkdir -p "$HOME"

# A display of its own: the probe clicks with the mouse.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r display <"$fifo"
rm -f "$fifo"
export DISPLAY=":$display"

fail() { echo "FAILED: row $label ($name, $locale): $*"; exit 1; }
seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(seconds)" 'BEGIN { printf "%.1f", b - a }'; }

start=$(seconds)
wineboot -i >/dev/null 2>&1 || true
wineserver -w
# The user's folders inside the prefix, not links to the Unix home.
for d in "$WINEPREFIX"/drive_c/users/*/*; do [ -L "$d" ] && rm "$d" && mkdir "$d"; done
profile="$WINEPREFIX/drive_c/users/$name"
[ -d "$profile" ] || fail "no profile folder of $name: $(ls "$WINEPREFIX/drive_c/users")"
wineserver -p
prefix_time=$(elapsed "$start")

# Through the interpreter, which waits for the installer to end.
wine cmd /c "$(winepath -w "$installer") /S /SIMULATED" || fail "the installer ended with $?"
exe=$(find "$WINEPREFIX/drive_c" -path "$WINEPREFIX/drive_c/windows" -prune -o -iname korvane.exe -print | head -1)
[ -n "$exe" ] || fail "the installer put no korvane.exe into the prefix"
folder=$(dirname "$exe")
[ "$folder" -ef "$profile/AppData/Local/Programs/Korvane" ] ||
  fail "installed into $folder, not the default folder"
winfolder=$(winepath -w "$folder" 2>/dev/null)
encoding=$(case "$locale" in zh_CN*) echo GBK ;; ru_RU*) echo CP1251 ;; *) echo CP1252 ;; esac)
setting() { iconv -f "$encoding" -t UTF-8 "$folder/ini/set.ini" | tr -d '\r' | sed -n "s/^$1=//p"; }
p2=$(setting p2) p3=$(setting p3)
[ -n "$p2" ] && [ -n "$p3" ] || fail "no save folders in the settings"
echo "ok: installed into $winfolder; p2=$p2 p3=$p3"
# No settings of the test's: korvane speaks the user's language, and the
# probe knows its texts in either.

[ -f "$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Korvane.lnk" ] ||
  fail "no Start-menu entry"
wine start /unix "$exe" </dev/null >/dev/null 2>&1 || fail "start"
wine "$probe" window "$winfolder" || fail "korvane's window"
code=0
wine "$probe" user "$winfolder" | tee "$build/release-user-$label.txt" || code=$?
wine "$probe" close "$winfolder" >/dev/null || true
steps=$(tr -d '\r' <"$build/release-user-$label.txt" | sed -n 's/^step \(.*\): \([0-9]*\) ms$/\1 \2 ms/p' | paste -sd ';' -)
rm -f "$build/release-user-$label.txt"
[ "$code" -eq 0 ] || fail "the round trip; p2=$p2"
echo "row $label ($name, $locale): ok; prefix ${prefix_time} s; installed into $winfolder; p2=$p2; p3=$p3; $steps"
