#!/usr/bin/env bash
# scripts/apt-source-entries on the apt layouts of the distributions setup.sh
# runs on, one row a layout (samples in apt-layouts/): the file it adds, the
# entries that file holds, and its exit code.
#   source_entries_test.sh PROJECT_ROOT
set -euo pipefail
root=$1
samples="$root/tests/setup/apt-layouts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# layout | file added (none: nothing) | its entries, as "type uri suites" | exit code
cases=(
  "debian-12|debian-src.sources|deb-src http://deb.debian.org/debian bookworm bookworm-updates;deb-src http://deb.debian.org/debian-security bookworm-security|0"
  "debian-12-debootstrap|sources-src.list|deb-src http://deb.debian.org/debian bookworm|0"
  "debian-13|debian-src.sources|deb-src http://deb.debian.org/debian trixie trixie-updates|0"
  "ubuntu-22.04|sources-src.list|deb-src http://archive.ubuntu.com/ubuntu/ jammy;deb-src http://archive.ubuntu.com/ubuntu/ jammy-updates;deb-src http://security.ubuntu.com/ubuntu/ jammy-security|0"
  "ubuntu-24.04|ubuntu-src.sources|deb-src http://archive.ubuntu.com/ubuntu/ noble noble-updates noble-backports;deb-src http://security.ubuntu.com/ubuntu/ noble-security|0"
  "with-sources-deb822|none||0"
  "with-sources-one-line|none||0"
  "other-vendor-only|none||1"
)

# The entries of a sources file as "type uri suites" lines, whichever its
# layout.
entries() {
  case "$1" in
    *.sources) awk '/^Types:/ { t = $2 } /^URIs:/ { u = $2 }
                    /^Suites:/ { $1 = ""; s = substr($0, 2) }
                    /^$/ { if (t) print t, u, s; t = "" } END { if (t) print t, u, s }' "$1" ;;
    *) awk '!/^#/ && NF { print $1, $2, $3 }' "$1" ;;
  esac
}

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r layout added expected code <<<"$row"
  rm -rf "$work/root"
  cp -r "$samples/$layout" "$work/root"
  before=$(cd "$work/root" && find . -type f | sort)
  actual_code=0
  out=$("$root/scripts/apt-source-entries" "$work/root" 2>"$work/err") || actual_code=$?
  now=$(cd "$work/root" && find . -type f | sort)
  new=$(comm -13 <(echo "$before") <(echo "$now"))
  problem=
  [ "$actual_code" = "$code" ] || problem="exit code $actual_code, not $code ($(cat "$work/err"))"
  if [ "$added" = none ]; then
    [ -z "$new$out" ] || problem="$problem; added $new (said: $out)"
  else
    file="$work/root/etc/apt/sources.list.d/$added"
    if [ "$new" != "./etc/apt/sources.list.d/$added" ] || [ "$out" != "$file" ]; then
      problem="$problem; added '$new', said '$out', not $added"
    elif [ "$(entries "$file" | tr '\n' ';' | sed 's/;$//')" != "$expected" ]; then
      problem="$problem; entries: $(entries "$file" | tr '\n' ';')"
    fi
  fi
  if [ "$code" != 0 ] && ! grep -q 'no entries of the distribution' "$work/err"; then
    problem="$problem; no reason given on standard error"
  fi
  if [ -n "$problem" ]; then
    echo "FAILED: $layout:${problem#;}"
    failures=$((failures + 1))
  else
    echo "ok: $layout"
  fi
done
[ "$failures" -eq 0 ]
