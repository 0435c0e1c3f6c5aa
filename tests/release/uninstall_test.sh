#!/usr/bin/env bash
# The uninstaller and the installer's records against a user who changes the
# folder under them, under Wine in a fresh prefix of its own:
#   uninstall_test.sh SOURCE_DIR BUILD_DIR
# - A folder of the program's swapped for a link to an outside folder that
#   holds the same files, between the uninstaller's check of a file and its
#   deletion: nothing outside is deleted. The installer is built for the
#   test with UNINSTALL_HOOK, which makes its uninstaller name each entry it
#   has checked in checked.txt of the folder KORVANE_UNINSTALL_HOOK names and
#   wait for go.txt there before it deletes.
# - A record copied from another install, with or without the user's
#   README.txt in it, and one edited and sealed again in place: the folder
#   is not korvane's, a silent install refuses it and writes nothing.
# - Installs in two folders: each stays korvane's to install into again.
set -euo pipefail
root=$1 build=$2

. "$root/tests/release/common.sh"
own_prefix uninstall "$build"
trap end_prefix EXIT

# Each file below the folder with its SHA-256.
contents() { (cd "$1" && find . -type f -printf '%P\n' | sort | while IFS= read -r f; do sha256sum "$f"; done); }
# The folders vouched for below the user's key of installs.
vouched() {
  wine_run reg query 'HKCU\Software\Korvane\Installs' 2>/dev/null | tr -d '\r' | grep -c '\\Installs\\' || true
}

work=$(mktemp -d "$WINEPREFIX/drive_c/korvane-uninstall.XXXXXX")
menu="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
cpack --config "$build/CPackConfig.cmake" -G NSIS -D CPACK_NSIS_EXECUTABLE_PRE_ARGUMENTS=-DUNINSTALL_HOOK \
  -B "$work/packages" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
cp "$work"/packages/korvane-*-win64.exe "$work/setup.exe"
winsetup=$(winpath "$work/setup.exe")

echo "== a folder swapped for a link between the uninstaller's check and its delete"
folder="$work/swap/Korvane"
wine_cmd "$winsetup" /S /SIMULATED "/D=$(winpath "$folder")" || fail "the installer ended with $?"
# The outside folders hold what the folders swapped hold, and a file of the
# user's besides.
swapped="class samples"
for dir in $swapped; do
  mkdir -p "$work/outside/$dir"
  cp "$folder/$dir"/* "$work/outside/$dir/"
  printf "the user's thesis\r\n" >"$work/outside/$dir/thesis.txt"
done
outside=$(contents "$work/outside")
hook="$work/hook"
mkdir -p "$hook"
KORVANE_UNINSTALL_HOOK=$(winpath "$hook") wine_run "$folder/uninstall.exe" /S ||
  fail "the uninstaller ended with $?"
# Answers each check, swapping a folder at the first check of a file in it;
# done when the uninstaller has removed the Start-menu entry, its last step.
done_swaps="" checks=0
for _ in $(seq 1200); do
  if [ -f "$hook/checked.txt" ]; then
    entry=$(tr -d '\r\n' <"$hook/checked.txt")
    rm "$hook/checked.txt"
    checks=$((checks + 1))
    dir=${entry%%\\*}
    if [ "$dir" != "$entry" ] && [[ " $swapped " == *" $dir "* ]] && [[ " $done_swaps " != *" $dir "* ]]; then
      mv "$folder/$dir" "$work/$dir.away"
      ln -s "$work/outside/$dir" "$folder/$dir"
      done_swaps="$done_swaps $dir"
    fi
    touch "$hook/go.txt"
  elif [ ! -e "$menu/Korvane.lnk" ] && [ ! -e "$folder/uninstall.exe" ]; then
    break
  fi
  sleep 0.1
done
[ "$checks" -gt 0 ] || fail "the uninstaller never stopped between a check and a delete"
[ "$done_swaps" = " class samples" ] || fail "swapped only:$done_swaps"
[ "$(contents "$work/outside")" = "$outside" ] ||
  fail "the uninstaller deleted outside the folder:"$'\n'"$(contents "$work/outside")"$'\n'"before:"$'\n'"$outside"
[ ! -e "$folder/korvane.exe" ] && [ ! -e "$folder/zemblor.exe" ] || fail "the files not swapped were kept"
log=$(iconv -f UTF-16 -t UTF-8 "$folder/manifest/uninstall.log" | tr -d '\r')
for dir in $swapped; do
  grep -qF "$dir\\" <<<"$log" || fail "the report does not name what was kept of $dir: $log"
done
ok "$checks checks, $done_swaps swapped for links: nothing outside deleted, the rest removed, what was kept reported"

echo "== records copied from another install or edited in place"
# The record names the user's README.txt with its content.
name_readme() {
  sed -i '/ README\.txt\r$/d' "$1/manifest/program.txt"
  printf 'file %s README.txt\r\n' "$(sha256sum <"$1/README.txt" | cut -d' ' -f1)" >>"$1/manifest/program.txt"
  seal "$1/manifest/program.txt"
}
first="$work/first/Korvane"
second="$work/second/Korvane"
for dir in "$first" "$second"; do
  wine_cmd "$winsetup" /S "/D=$(winpath "$dir")" || fail "the installer ended with $?"
done
# case | how the folder is made
cases=("copied|copy" "copied, naming the user's README.txt|copy readme" "edited and sealed again in place|edit")
n=0
for row in "${cases[@]}"; do
  IFS='|' read -r name how <<<"$row"
  n=$((n + 1))
  case $how in
    copy*)
      dir="$work/case $n/Korvane"
      mkdir -p "$dir/manifest"
      cp "$first/manifest/program.txt" "$dir/manifest/"
      ;;
    edit) dir=$second ;;
  esac
  printf "the user's README\r\n" >"$dir/README.txt"
  printf "the user's thesis\r\n" >"$dir/thesis.txt"
  [ "$how" = copy ] || name_readme "$dir"
  before=$(contents "$dir")
  code=0
  wine_cmd "$winsetup" /S "/D=$(winpath "$dir")" || code=$?
  [ "$code" -eq 2 ] || fail "$name: the installer took the folder (exit code $code)"
  [ "$(contents "$dir")" = "$before" ] || fail "$name: the refused install changed the folder"
  ok "$name: foreign, refused (exit code 2), README.txt and thesis.txt untouched"
done
wine_cmd "$winsetup" /S "/D=$(winpath "$first")" || fail "the installer refused the first install's folder ($?)"
ok "the first install's folder still korvane's after the second install"
# Its uninstaller removes the key that vouched for its record, with the
# record, once the folder holds nothing of the user's (the settings stay
# else, and the record with the key, for the next install).
vouched_before=$(vouched)
rm "$first/ini/set.ini"
wine_run "$first/uninstall.exe" /S || fail "the uninstaller ended with $?"
for _ in $(seq 240); do [ ! -e "$first" ] && break; sleep 0.25; done
[ ! -e "$first" ] || fail "left in the first install's folder: $(cd "$first" && find . | tr '\n' ' ')"
[ "$(vouched)" -eq $((vouched_before - 1)) ] || fail "the uninstaller left its key ($vouched_before, now $(vouched))"
ok "uninstalled, its key gone"
