# Sourced by the release tests, which install into a Wine prefix of their
# own: $root is the project's folder, $work the test's scratch folder.

# Makes the prefix "$1-prefix" in the build folder $2, fresh for each run and
# with a home of its own ("$1-home": Wine links the user's Documents to the
# home folder), and starts its wineserver for the length of the test.
# Without the build's WINEPATH.
own_prefix() {
  export WINEPREFIX="$2/$1-prefix" HOME="$2/$1-home"
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  unset WINEPATH
  if [ -e "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  fi
  rm -rf "$HOME"
  mkdir -p "$HOME"
  KORVANE_WINEPREFIX="$WINEPREFIX" "$root/scripts/wine-run" --prefix-only
  wineserver -p
}
# Ends the prefix's wineserver and removes the prefix and its home.
end_prefix() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$WINEPREFIX.lock" "$HOME"
}

# In the users' code page 936, or in the locale given (C.UTF-8: code page
# 1252).
wine_in() { env LC_ALL="$1" LANG="$1" wine "${@:2}"; }
wine_run() { wine_in zh_CN.UTF-8 "$@"; }
# /D= and _?= are taken only unquoted, so these command lines go through
# cmd, which passes them on as they are.
wine_cmd() { wine_run cmd /c "$*"; }
# The Windows path of a folder of the prefix's drive C.
winpath() { printf 'C:\\%s' "$(printf '%s' "${1#"$WINEPREFIX/drive_c/"}" | tr / '\\')"; }
fail() { echo "FAILED: $*"; exit 1; }
ok() { echo "ok: $*"; }

# Ends the record $1 with the check the installer writes: the SHA-256 of its
# words and of the record's lines, as a forger who read the installer could.
seal() {
  local body="$work/record.body"
  grep -av '^check ' "$1" >"$body" || true
  printf 'check %s\r\n' "$({ printf 'Korvane install record'; cat "$body"; } | sha256sum | cut -d' ' -f1)" >>"$body"
  mv "$body" "$1"
}
