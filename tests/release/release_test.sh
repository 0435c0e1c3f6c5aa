#!/usr/bin/env bash
# The release as users get it, under Wine, in a fresh prefix of its own whose
# PATH holds no Java runtime (no WINEPATH):
#   release_test.sh SOURCE_DIR BUILD_DIR RELEASE_PROBE_EXE
# Builds the ZIPs and the installer with CPack from the build's install rules,
# installs silently for the user into a folder of its own (with a blank and
# Chinese in its name) and checks the settings it writes, installs again with
# the simulated handheld (settings already there stay as they are), starts
# korvane from its Start-menu entry and drives it as a user would: the module
# round trip, the conversion of samples\Hello.jar and its signature report,
# then delete and the event log with the handheld unplugged; installs and
# removes the Explorer verb over an association of .cod with the machine-wide
# classes refused; checks that the uninstaller refuses to run while korvane
# runs; closes korvane, uninstalls silently and checks what is kept (the
# user's data) and what is gone, then with the user's answers Yes and No;
# follows the user's files in the program folder through install and
# uninstall (a folder of the user's refused, edited files kept, the ZIP's
# folder taken only on the user's word); follows the uninstaller's record
# (entries that leave the folder, records not the installer's); refuses
# install folders korvane cannot write into its scripts, and shows the
# installer's pages at three resolutions in both languages; installs under
# code pages 936 and 1252 for users whose Documents' path is outside the
# code page, with a screenshot right after.
# Prints the packages' sizes, the installed size, the times of the silent
# install and uninstall and of each step of the round trip, also into
# BUILD_DIR/release-figures.txt for scripts/test.sh.
set -euo pipefail
root=$1 build=$2 probe=$3

# A program that is missing is named before anything is made.
missing=()
for program in wine wineserver cpack unzip iconv awk sed grep find sort cmp sha256sum du stat dd touch ln \
  winepath \
  mktemp seq tee cut tr date id timeout; do
  command -v "$program" >/dev/null 2>&1 || missing+=("$program")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "FAILED: release_test.sh needs ${missing[*]}, which this machine does not have (scripts/setup.sh installs them)"
  exit 1
fi

# The prefix of this test alone, made fresh for each run and removed at its
# end.
. "$root/tests/release/common.sh"
own_prefix release "$build"

work=$(mktemp -d "$WINEPREFIX/drive_c/korvane-release.XXXXXX")
folder="$work/用户 programs/Korvane"
winfolder=$(winpath "$folder")
profile="$WINEPREFIX/drive_c/users/$(id -un)"
menu="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
cleanup() {
  [ -f "$folder/korvane.exe" ] && wine_run "$probe" close "$winfolder" >/dev/null 2>&1 || true
  end_prefix
}
trap cleanup EXIT

# A step of the user's round trip that failed: the test goes on to show the
# others and fails at its end.
failures=()
failed() { echo "FAILED: $*"; failures+=("$*"); }
# The probe's answers to the interactive installer and uninstaller, within a
# bound: a probe that cannot go on ends with the test's failure, not at the
# test's time limit.
probe_in() { env LC_ALL="$1" LANG="$1" timeout 300 wine "${@:2}"; }
# Waits a while for an installer started in the background. One the probe
# left open (a page it did not find) is ended, and the test fails there.
wait_setup() {
  local i
  for ((i = 0; i < 60; i++)); do
    kill -0 "$1" 2>/dev/null || break
    sleep 1
  done
  if kill -0 "$1" 2>/dev/null; then
    wine_run taskkill /f /im setup.exe >/dev/null 2>&1 || true
    wait "$1" || true
    fail "the installer was left open after the probe's answers"
  fi
  wait "$1" || true
}
seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(seconds)" 'BEGIN { printf "%.1f", b - a }'; }
mb() { awk -v n="$1" 'BEGIN { printf "%.2f MB", n / 1048576 }'; }
# The value of a key of the settings file, read as korvane reads it: in code
# page 936, or the encoding given, of the program folder given.
setting() {
  iconv -f "${3:-GBK}" -t UTF-8 "${2:-$folder}/ini/set.ini" | tr -d '\r' | sed -n "s/^$1=//p"
}
# Runs the folder's uninstaller silently and waits for its end: it runs on
# from a copy of itself, and is done when it has removed itself and the
# Start-menu entry.
uninstall_silently() {
  wine_run "$1/uninstall.exe" /S || fail "the uninstaller ended with $?"
  for _ in $(seq 240); do
    [ ! -e "$1/uninstall.exe" ] && [ ! -e "$menu/Korvane.lnk" ] && break
    sleep 0.25
  done
}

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
unzip -p "$zip" Korvane/README.txt | grep -q '截图保存路径' || fail "the ZIP's README says nothing of the save folders"
ok "the ZIP's README says how to set the save folders"
unzip -Z1 "$simzip" | grep -qx 'Korvane/zemblor.exe' || fail "no zemblor.exe in the simulated handheld's ZIP"
ok "the simulated handheld's ZIP holds zemblor.exe"
cp "$installer" "$setup"

echo "== silent install for the user"
start=$(seconds)
wine_cmd "$winsetup" /S "/D=$winfolder" || fail "the installer ended with $?"
install_time=$(elapsed "$start")
for f in korvane.exe api/brox.exe README.txt uninstall.exe ini/set.ini; do
  [ -f "$folder/$f" ] || fail "no $f"
done
[ ! -e "$folder/zemblor.exe" ] || fail "the simulated handheld is installed by default"
[ -f "$menu/Korvane.lnk" ] || fail "no Start-menu entry"
ok "files, settings, Start-menu entry; no simulated handheld"
installed_size=$(du -sb "$folder" | cut -f1)
wine_run "$probe" installed "$winfolder" || fail "uninstall entry"

echo "== the settings of a fresh install"
iconv -f UTF-8 -t UTF-8 "$folder/ini/set.ini" >/dev/null 2>&1 && fail "set.ini is not in code page 936"
cod_folder=$(setting p2) shot_folder=$(setting p3)
grep -qx '\[path\]' <(tr -d '\r' <"$folder/ini/set.ini") || fail "no section [path] in set.ini"
case "$cod_folder" in C:\\users\\*\\Korvane\\COD) ;; *) fail "p2=$cod_folder" ;; esac
[ "$shot_folder" = "${cod_folder%COD}截图" ] || fail "p3=$shot_folder"
documents="$WINEPREFIX/drive_c/$(printf '%s' "${cod_folder#C:\\}" | tr '\\' /)"
documents=${documents%/Korvane/COD}
[ -d "$documents/Korvane" ] && [ ! -e "$documents/Korvane/COD" ] ||
  fail "Documents\\Korvane, without the folders korvane makes on first use"
ok "p2=$cod_folder p3=$shot_folder, in code page 936"

echo "== silent install again, with the simulated handheld"
# Settings already there are the user's: the installer leaves them alone.
cp "$folder/ini/set.ini" "$work/set.ini"
printf '[path]\r\np2=D:\\mine\r\n' >"$folder/ini/set.ini"
cp "$folder/ini/set.ini" "$work/set-mine.ini"
wine_cmd "$winsetup" /S /SIMULATED "/D=$winfolder" || fail "the installer ended with $?"
[ -f "$folder/zemblor.exe" ] || fail "no zemblor.exe"
cmp -s "$folder/ini/set.ini" "$work/set-mine.ini" || fail "the installer changed set.ini"
cp "$work/set.ini" "$folder/ini/set.ini"
ok "zemblor.exe installed, set.ini untouched"

echo "== korvane from the Start menu"
wine_run start /unix "$menu/Korvane.lnk" </dev/null >/dev/null 2>&1 || fail "start"
wine_run "$probe" window "$winfolder" || fail "korvane's window"

echo "== the round trip, as a user"
code=0
wine_run "$probe" roundtrip "$winfolder" | tee "$work/roundtrip.txt" || code=$?
[ "$code" -eq 0 ] || failed "the round trip"

echo "== the handheld unplugged"
touch "$folder/handheld/disconnected"
code=0
wine_run "$probe" unplugged "$winfolder" | tee -a "$work/roundtrip.txt" || code=$?
rm -f "$folder/handheld/disconnected"
[ "$code" -eq 0 ] || failed "the failures shown with the handheld unplugged"

echo "== Explorer verb over an association, machine-wide classes refused"
wine_run "$probe" association || fail "the association of .cod"
wine_run "$probe" verb "$winfolder" on || fail "verb installed"
wine_run "$probe" verb "$winfolder" off || fail "verb removed"
wine_run "$probe" verb "$winfolder" on || fail "verb installed again"
grep -q '^gl=1' "$folder/ini/set.ini" || fail "gl=1 in set.ini"
ok "gl=1 in set.ini"
# The verb as korvane writes it for a user who reads English, which the
# uninstaller takes away too.
wine_run "$probe" englishverb "$winfolder" || fail "the English verb"

echo "== uninstall while korvane runs"
# As the uninstaller runs itself: from a copy, told the folder by _?=.
cp "$folder/uninstall.exe" "$work/un.exe"
code=0
wine_cmd "${winsetup%setup.exe}un.exe" /S "_?=$winfolder" || code=$?
[ "$code" -eq 2 ] || fail "the uninstaller ended with $code, not 2"
[ -f "$folder/korvane.exe" ] && [ -f "$folder/ini/set.ini" ] && [ -f "$menu/Korvane.lnk" ] ||
  fail "the refused uninstall removed files"
wine_run "$probe" installed "$winfolder" >/dev/null || fail "the refused uninstall removed the entry"
ok "refused (exit code 2), nothing removed"

echo "== install while korvane runs"
code=0
wine_cmd "$winsetup" /S "/D=$winfolder" || code=$?
[ "$code" -eq 2 ] || fail "the installer ended with $code, not 2"
ok "refused (exit code 2)"
wine_run "$probe" close "$winfolder" || fail "close korvane"

echo "== silent uninstall"
# What korvane leaves in its folder for a while, which goes, and what the
# user made there, which stays.
printf 'x' >"$folder/tempb.bat"
printf 'x' >"$folder/dir.txt"
transient="tempb.bat dir.txt jarcod.txt"
kept="ini/set.ini devicelog.txt"
for f in $transient $kept; do [ -f "$folder/$f" ] || fail "no $f before the uninstall"; done
# The conversion's COD beside the sample, when the round trip made it.
[ -f "$folder/samples/Hello.cod" ] && kept="$kept samples/Hello.cod"
start=$(seconds)
uninstall_silently "$folder"
uninstall_time=$(elapsed "$start")
sleep 1
for f in $kept; do [ -f "$folder/$f" ] || fail "the uninstaller deleted the user's $f"; done
left=$(cd "$folder" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
# Beside the COD, "载入COD文件" put copies of the inspection classes, which
# belong with the user's file; the record, naming no file now, keeps the
# folder korvane's.
for f in $left; do
  case " $kept manifest/program.txt " in
    *" $f "*) ;;
    *) case "$f" in samples/*.class) ;; *) fail "left: $f" ;; esac ;;
  esac
done
! grep -q '^file ' "$folder/manifest/program.txt" || fail "the kept record names files"
[ -n "$(ls -A "$documents/Korvane/COD")" ] || fail "the saved modules are gone"
[ ! -e "$menu/Korvane.lnk" ] || fail "the Start-menu entry is left"
ok "kept: $kept and the saved modules; gone: the program, its transient files, the Start-menu entry"
wine_run "$probe" removed || fail "registry"
# The verb is gone with the program: the kept settings say so, and the box
# at the next start is clear.
[ "$(setting gl)" = 0 ] || fail "gl=$(setting gl) in the kept set.ini, with the verb removed"
ok "gl=0 in the kept set.ini"

echo "== install again over the user's data"
cp "$folder/ini/set.ini" "$work/set-kept.ini"
wine_cmd "$winsetup" /S /SIMULATED "/D=$winfolder" || fail "the installer ended with $?"
cmp -s "$folder/ini/set.ini" "$work/set-kept.ini" || fail "the installer changed the kept set.ini"
ok "the kept set.ini untouched"

echo "== the interactive uninstaller, keeping the user's data"
wine_run "$folder/uninstall.exe" || fail "the uninstaller ended with $?"
# The question names what Yes would remove and the save folders that stay.
probe_in zh_CN.UTF-8 "$probe" uninstaller no "$winfolder\\ini\\set.ini" "$winfolder\\devicelog.txt" \
  "$cod_folder" || fail "the uninstaller's pages"
for f in $kept; do [ -f "$folder/$f" ] || fail "the uninstaller deleted the user's $f"; done
[ ! -e "$folder/korvane.exe" ] || fail "korvane.exe is left"
ok "kept: $kept"

echo "== the interactive uninstaller, removing the user's data too"
wine_cmd "$winsetup" /S /SIMULATED "/D=$winfolder" || fail "the installer ended with $?"
# Modules saved while there were no settings, and screenshots into a folder
# of the program's folder named in the settings, go too.
mkdir -p "$folder/0" "$folder/shots"
printf 'x' >"$folder/0/saved.cod"
printf 'x' >"$folder/shots/screen.bmp"
LC_ALL=C sed -i 's/^p3=.*$/p3=shots\r/' "$folder/ini/set.ini"
[ "$(setting p3)" = shots ] || fail "p3=shots"
wine_run "$folder/uninstall.exe" || fail "the uninstaller ended with $?"
probe_in zh_CN.UTF-8 "$probe" uninstaller yes "$winfolder\\ini\\set.ini" "$winfolder\\shots" "$winfolder\\0" \
  "$cod_folder" || fail "the uninstaller's pages"
for _ in $(seq 40); do [ ! -e "$folder/ini" ] && break; sleep 0.25; done
for f in $kept 0 shots; do [ ! -e "$folder/$f" ] || fail "$f is left"; done
# What the conversion made beside the sample goes with it, and so the
# program's folder, left empty.
[ ! -e "$folder" ] || fail "left in the program's folder: $(cd "$folder" && find . | tr '\n' ' ')"
[ -n "$(ls -A "$documents/Korvane/COD")" ] || fail "the modules saved in Documents are gone"
ok "the settings, the event log, the saves and the conversion's files in the program's folder removed, and the folder; Documents untouched"

echo "== the user's files in the program folder, through install and uninstall"
# Writes each of the files named, relative to the folder, with a content of
# the given owner's that names the file.
plant() {
  local dir=$1 owner=$2 f
  for f in ${*:3}; do
    mkdir -p "$(dirname "$dir/$f")"
    printf "%s's %s\r\n" "$owner" "$f" >"$dir/$f"
  done
}
# Each file of the folder with its SHA-256, or each of those named; the
# installer's record and reports left out.
contents() {
  (cd "$1" && if [ $# -gt 1 ]; then printf '%s\n' "${@:2}"; else
    find . -path ./manifest -prune -o -type f -printf '%P\n'
  fi | sort | while IFS= read -r f; do sha256sum "$f"; done)
}
# Changes the first byte of each file named, keeping its size and time.
edit_in_place() {
  local dir=$1 f
  for f in ${*:2}; do
    touch -r "$dir/$f" "$work/time"
    printf 'X' | dd of="$dir/$f" bs=1 count=1 conv=notrunc status=none
    touch -r "$work/time" "$dir/$f"
  done
}
# The installer's or uninstaller's report (manifest\install.log or
# uninstall.log), in UTF-8.
report() { iconv -f UTF-16 -t UTF-8 "$1/manifest/$2.log" 2>/dev/null | tr -d '\r'; }
# Runs the folder's uninstaller silently and waits until the report it
# leaves at its end is there.
uninstall_reporting() {
  wine_run "$1/uninstall.exe" /S || fail "the uninstaller ended with $?"
  for _ in $(seq 240); do [ -f "$1/manifest/uninstall.log" ] && break; sleep 0.25; done
  sleep 1
}
# A folder of the user's: korvane installs nothing into it, silently, and
# leaves every byte of it as it was, whatever it holds.
user_folder="$work/user's folder/Korvane"
plant "$user_folder" user ini/set.ini tempa.bat dir.txt other.txt handheld/sub/data.txt zemblor.exe
before=$(contents "$user_folder")
for options in "" /SIMULATED; do
  code=0
  wine_cmd "$winsetup" /S $options "/D=$(winpath "$user_folder")" || code=$?
  [ "$code" -ne 0 ] || fail "the installer took a folder of the user's ($options)"
  [ "$(contents "$user_folder")" = "$before" ] ||
    fail "the refused install changed the user's folder: $(contents "$user_folder")"
  wine_run "$probe" removed >/dev/null || fail "the refused install wrote into the registry"
  ok "a folder of the user's with ini\\set.ini refused ($options exit code $code), nothing written"
done
# Interactively the installer asks, No by default; No and Cancel write nothing.
wine_cmd "$winsetup" "/D=$(winpath "$user_folder")" &
setup_run=$!
code=0
probe_in zh_CN.UTF-8 "$probe" foreign no || code=$?
wait_setup "$setup_run"
[ "$code" -eq 0 ] || fail "the interactive installer's question about a folder of the user's"
[ "$(contents "$user_folder")" = "$before" ] ||
  fail "the cancelled install changed the user's folder: $(contents "$user_folder")"
ok "asked about a folder of the user's; No and Cancel wrote nothing"
# case | installer's options | the user's files, put in after the install
# (the user's zemblor.exe over the simulated one) | korvane's files written
# while it ran | korvane's files the user edited, keeping size and time
tools="zemblor.exe api/brox.jar api/net_qor_api.jar class/Program.class class/Util.class jre/bin/java.exe jre/bin/jvm.dll"
cases=(
  "the program only||$tools notes.txt|dir.txt java1.txt tempb.bat|README.txt"
  "with the simulated handheld|/SIMULATED|zemblor.exe class/Util.class jre/bin/jvm.dll notes.txt|dir.txt java1.txt handheld/state.dat|samples/Hello.jad"
)
n=0
for row in "${cases[@]}"; do
  IFS='|' read -r name options mine transient edited <<<"$row"
  n=$((n + 1))
  dir="$work/case $n/Korvane"
  wine_cmd "$winsetup" /S $options "/D=$(winpath "$dir")" || fail "$name: the installer ended with $?"
  plant "$dir" user $mine
  plant "$dir" korvane $transient
  edit_in_place "$dir" $edited
  # The settings the installer wrote are kept too, as the user's.
  # shellcheck disable=SC2086
  before=$(contents "$dir" $mine $edited ini/set.ini)
  # Installed again over them: what is the user's is not overwritten, and
  # an edited file is the user's though its size and time are as written.
  wine_cmd "$winsetup" /S $options "/D=$(winpath "$dir")" || fail "$name: the installer ended with $?"
  # shellcheck disable=SC2086
  [ "$(contents "$dir" $mine $edited ini/set.ini)" = "$before" ] ||
    fail "$name: the second install overwrote the user's files"
  for f in $edited; do
    report "$dir" install | grep -qF "$(winpath "$dir")\\${f//\//\\}" ||
      fail "$name: the install's report does not name the kept $f: $(report "$dir" install)"
  done
  uninstall_silently "$dir"
  sleep 1
  after=$(contents "$dir")
  [ "$after" = "$before" ] ||
    fail "$name: the user's files after the uninstall:"$'\n'"$after"$'\n'"before it:"$'\n'"$before"
  ok "$name: the user's files kept byte for byte through a second install and the uninstall, korvane's gone: $mine; edited: $edited"
done

echo "== an install over the ZIP's folder, with the user's README.txt"
# The ZIP's folder has no record: it is not korvane's to take silently.
# Taken on the user's word, the files with the content of korvane's are
# taken over, and the README.txt the user edited stays his and is named;
# what the user keeps there under names korvane and the simulated handheld
# write stays too.
zip_folder="$work/zip/Korvane"
mkdir -p "$work/zip"
(cd "$work/zip" && unzip -q "$zip")
printf 'my notes\r\n' >>"$zip_folder/README.txt"
plant "$zip_folder" user dir.txt handheld/sub/data.txt
before=$(contents "$zip_folder")
code=0
wine_cmd "$winsetup" /S "/D=$(winpath "$zip_folder")" || code=$?
[ "$code" -ne 0 ] && [ "$(contents "$zip_folder")" = "$before" ] ||
  fail "the silent installer took the ZIP's folder (exit code $code)"
wine_cmd "$winsetup" /SIMULATED "/D=$(winpath "$zip_folder")" &
setup_run=$!
code=0
probe_in zh_CN.UTF-8 "$probe" foreign yes || code=$?
wait_setup "$setup_run"
[ "$code" -eq 0 ] || fail "the interactive install over the ZIP's folder"
[ "$(contents "$zip_folder" README.txt dir.txt handheld/sub/data.txt)" = \
  "$(grep -E ' (README\.txt|dir\.txt|handheld/sub/data\.txt)$' <<<"$before")" ] ||
  fail "the installer overwrote the user's files"
# With the settings it wrote, what the uninstaller is to keep.
mine=$(contents "$zip_folder" README.txt dir.txt handheld/sub/data.txt ini/set.ini)
report "$zip_folder" install | grep -qF 'README.txt' ||
  fail "the install's report does not name README.txt: $(report "$zip_folder" install)"
grep -q ' korvane\.exe'$'\r''$' "$zip_folder/manifest/program.txt" || fail "korvane.exe not taken over"
uninstall_silently "$zip_folder"
sleep 1
[ "$(contents "$zip_folder")" = "$mine" ] ||
  fail "after the uninstall: $(cd "$zip_folder" && find . | tr '\n' ' ')"
ok "refused silently; taken on the user's word with his README.txt kept and named; the uninstall kept his files and removed korvane's"

echo "== the uninstaller's record: entries that leave the folder, records not the installer's"
# The record sealed again and vouched for, as an installer that wrote its
# entries would: its new check takes the place of the old one in the user's
# key of installs (a copy or an edit without that is foreign: uninstall_test.sh).
seal_vouched() {
  local old new key
  old=$(sed -n 's/^check \([0-9a-f]*\)\r$/\1/p' "$1")
  seal "$1"
  new=$(sed -n 's/^check \([0-9a-f]*\)\r$/\1/p' "$1")
  key=$(wine_run reg query 'HKCU\Software\Korvane\Installs' /s | tr -d '\r' |
    awk -v old="$old" '/^HKEY/ { key = $0 } $3 == old { print key }')
  [ -n "$key" ] || fail "no key vouches for $1"
  wine_run reg add "$key" /v "$2" /d "$new" /f >/dev/null
}
record="$work/record/Korvane"
wine_cmd "$winsetup" /S /SIMULATED "/D=$(winpath "$record")" || fail "the installer ended with $?"
mkdir -p "$work/record/outside"
ln -s "$work/record/outside" "$record/link"
# entry | the file it would reach, with the content it names
entries=(
  "..\\victim.txt|$work/record/victim.txt"
  "$(winpath "$work/record/outside")\\absolute.txt|$work/record/outside/absolute.txt"
  "C:victim.txt|$WINEPREFIX/drive_c/victim.txt"
  "notes.txt::\$DATA|$record/notes.txt"
  "link\\linked.txt|$work/record/outside/linked.txt"
)
for row in "${entries[@]}"; do
  IFS='|' read -r entry file <<<"$row"
  printf "the user's %s\r\n" "$entry" >"$file"
  printf 'file %s %s\r\n' "$(sha256sum <"$file" | cut -d' ' -f1)" "$entry" >>"$record/manifest/program.txt"
done
seal_vouched "$record/manifest/program.txt" program
# The simulated handheld's record with a wrong check: not the installer's.
sed -i 's/^check 0/check X/; s/^check [1-9a-f]/check 0/; s/^check X/check 1/' \
  "$record/manifest/simulated_handheld.txt"
uninstall_reporting "$record"
log=$(report "$record" uninstall)
for row in "${entries[@]}"; do
  IFS='|' read -r entry file <<<"$row"
  [ "$(cat "$file")" = "the user's $entry"$'\r' ] || fail "the uninstaller followed $entry"
  grep -qF "“$entry”" <<<"$log" || grep -qF "\"$entry\"" <<<"$log" || fail "the report does not name $entry: $log"
done
[ ! -e "$record/korvane.exe" ] || fail "the record's own entries were not followed"
[ -f "$record/zemblor.exe" ] && grep -q 'simulated_handheld.txt' <<<"$log" ||
  fail "the record with a wrong check was followed: $log"
ok "skipped and reported: ${#entries[@]} entries leaving the folder; a record with a wrong check ignored; the record's own entries followed"
# A record of someone else's making, without the installer's check: none of
# its entries is followed, and the folder is not korvane's to install into.
forged="$work/forged/Korvane"
wine_cmd "$winsetup" /S "/D=$(winpath "$forged")" || fail "the installer ended with $?"
printf 'mine\r\n' >"$forged/mine.txt"
(cd "$forged" && printf 'file %s korvane.exe\r\nfile %s mine.txt\r\n' \
  "$(sha256sum <korvane.exe | cut -d' ' -f1)" "$(sha256sum <mine.txt | cut -d' ' -f1)") \
  >"$forged/manifest/program.txt"
uninstall_reporting "$forged"
[ -f "$forged/korvane.exe" ] && [ -f "$forged/mine.txt" ] || fail "the uninstaller followed a forged record"
report "$forged" uninstall | grep -q 'program.txt' || fail "the report does not name the forged record"
before=$(contents "$forged")
code=0
wine_cmd "$winsetup" /S "/D=$(winpath "$forged")" || code=$?
[ "$code" -eq 2 ] && [ "$(contents "$forged")" = "$before" ] ||
  fail "the installer took the folder of a forged record (exit code $code)"
ok "a forged record: nothing removed, reported; the folder refused by the installer"

echo "== the install folder: one korvane can name in its scripts"
# Refused silently under code page 437 before anything is made, anywhere:
# a folder still to be made that the code page cannot write (the short form
# is no help there), device names, a "/".
mkdir -p "$work/rule"
default_folder="$profile/AppData/Local/Programs/Korvane"
for name in 'Ελένη\Korvane' 'CON\Korvane' 'lpt1.txt\Korvane' 'NUL:\Korvane' 'com¹\Korvane' 'a/b\Korvane'; do
  code=0
  wine_in C.UTF-8 cmd /c "$winsetup /S /D=$(winpath "$work/rule")\\$name" || code=$?
  [ "$code" -eq 2 ] || fail "$name: the installer ended with $code, not 2"
done
[ -z "$(ls -A "$work/rule")" ] && [ ! -e "$default_folder" ] || fail "the refused installs made folders"
wine_run "$probe" removed >/dev/null || fail "the refused installs wrote into the registry"
ok "refused (exit code 2), nothing made"
# A folder of the user's under his name that the code page cannot write,
# which exists: its short form passes.
mkdir -p "$WINEPREFIX/drive_c/users/Ελένη"
wine_in C.UTF-8 cmd /c "$winsetup /S /D=C:\\users\\Ελένη\\Korvane" || fail "the installer ended with $?"
uninstall_silently "$WINEPREFIX/drive_c/users/Ελένη/Korvane"
ok "C:\\users\\Ελένη\\Korvane taken by its short form"
# The installer's own folder, when korvane cannot use it: a silent install
# takes the folder its folder page proposes.
wine_run reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane' /v InstallLocation \
  /d "$(winpath "$work/rule")\\Ελένη\\Korvane" /f >/dev/null
wine_in C.UTF-8 "$setup" /S || fail "the installer ended with $?"
proposed="$WINEPREFIX/drive_c/Korvane"
[ -f "$proposed/korvane.exe" ] || fail "not installed into C:\\Korvane"
wine_run "$probe" installed 'C:\Korvane' >/dev/null || fail "the uninstall entry of C:\\Korvane"
uninstall_silently "$proposed"
ok "the installer's own folder, when korvane cannot use it: C:\\Korvane"
# The folder page says why and offers C:\Korvane; the components page shows
# each description whole, in both languages and at three resolutions.
# locale | dots per inch | the folder given | what the folder page says | the
# folder it offers
setups=(
  "C.UTF-8|96|Ελένη\\Korvane|the code page of the command line, 437|C:\\Korvane"
  "zh_CN.UTF-8|144|Søren\\Korvane|命令行使用的代码页 936|C:\\Korvane"
  "C.UTF-8|120|plain\\Korvane||"
)
for row in "${setups[@]}"; do
  IFS='|' read -r locale dpi name note offered <<<"$row"
  wine_run reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  wine_in "$locale" cmd /c "$winsetup /D=$(winpath "$work/rule")\\$name" &
  setup_run=$!
  code=0
  if [ -n "$note" ]; then
    probe_in "$locale" "$probe" setup "$note" "$offered" || code=$?
  else
    probe_in "$locale" "$probe" setup || code=$?
  fi
  wait_setup "$setup_run"
  [ "$code" -eq 0 ] || fail "$locale, $dpi dpi: the installer's pages"
  ok "$locale, $dpi dpi: the folder page${note:+ says why and offers $offered}, the descriptions whole"
done
wine_run reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null
[ -z "$(ls -A "$work/rule")" ] || fail "the cancelled installs made folders"

echo "== the settings of a fresh install and a screenshot right after it, code pages 936 and 1252"
# Only folders korvane can use and the settings file (in the ANSI code
# page) can hold: Documents\Korvane where its path has a form there, else
# the program's folder, else Documents by its short form; "截图" where both
# code pages have it, else "Screenshots". The user's Documents folder is
# C:\users\USER\Documents. The folder above the program's exists before,
# so that korvane can use it by its short form; program folders under
# users\ are the user's own, the others the test's.
# locale | encoding of the settings | user | program folder | where the
# folders go | screenshot folder's name
pages=(
  "zh_CN.UTF-8|GBK|Søren|用户 936/Korvane|program|截图"
  "C.UTF-8|CP1252|张伟|Programs 1252/Korvane|program|Screenshots"
  "C.UTF-8|CP1252|Søren|Programs Søren/Korvane|Documents|Screenshots"
  "C.UTF-8|CP1252|张伟|users/张伟/Korvane|short Documents|Screenshots"
)
for row in "${pages[@]}"; do
  IFS='|' read -r locale encoding user name place shots <<<"$row"
  case "$name" in users/*) dir="$WINEPREFIX/drive_c/$name" ;; *) dir="$work/$name" ;; esac
  windir=$(winpath "$dir")
  docs="C:\\users\\$user\\Documents"
  mkdir -p "$WINEPREFIX/drive_c/users/$user/Documents" "$(dirname "$dir")"
  wine_run reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
    /v Personal /t REG_EXPAND_SZ /d "$docs" /f >/dev/null || fail "Documents of $user"
  wine_in "$locale" cmd /c "$winsetup /S /SIMULATED /D=$windir" || fail "$row: the installer ended with $?"
  base=$windir
  [ "$place" = Documents ] && base="$docs\\Korvane"
  p2=$(setting p2 "$dir" "$encoding") p3=$(setting p3 "$dir" "$encoding")
  if [ "$place" = "short Documents" ]; then
    # ASCII only, and the user's Documents\Korvane by another name.
    base=${p2%\\COD}
    LC_ALL=C grep -q '^[ -~]*$' <<<"$p2" &&
      [ "$(env LC_ALL="$locale" LANG="$locale" winepath -u "$base")" -ef "$WINEPREFIX/drive_c/users/$user/Documents/Korvane" ] ||
      fail "$row: p2=$p2"
  fi
  [ "$p2" = "$base\\COD" ] && [ "$p3" = "$base\\$shots" ] || fail "$row: p2=$p2 p3=$p3"
  ok "$locale, user $user: p2=$p2 p3=$p3"
  # Where code page 1252 cannot write korvane's own folder, its command
  # lines name it by its short form: the screenshot is taken all the same.
  # Started by Wine directly: the shell's start once failed to launch it on a
  # fresh machine. The probe's window check says whether it runs.
  wine_in "$locale" "$dir/korvane.exe" </dev/null >/dev/null 2>&1 &
  korvane=$!
  wine_in "$locale" "$probe" window "$windir" >/dev/null || fail "$row: korvane's window"
  code=0
  wine_in "$locale" "$probe" shot "$windir" || code=$?
  wine_in "$locale" "$probe" close "$windir" >/dev/null || fail "$row: close korvane"
  wait "$korvane" || true
  [ "$code" -eq 0 ] || fail "$row: the screenshot"
  uninstall_silently "$dir"
done

echo "== figures"
{
  echo "installer $(basename "$installer"): $(stat -c %s "$installer") bytes ($(mb "$(stat -c %s "$installer")"))"
  echo "ZIP $(basename "$zip"): $(stat -c %s "$zip") bytes ($(mb "$(stat -c %s "$zip")"))"
  echo "ZIP $(basename "$simzip"): $(stat -c %s "$simzip") bytes ($(mb "$(stat -c %s "$simzip")"))"
  echo "installed program without the simulated handheld: $installed_size bytes ($(mb "$installed_size"))"
  echo "silent install: $install_time s; silent uninstall: $uninstall_time s"
  echo "installed round trip, click to result:"
  sed -n 's/^step /  /p' "$work/roundtrip.txt"
} | tee "$build/release-figures.txt"

if [ ${#failures[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${failures[@]}"
  exit 1
fi
