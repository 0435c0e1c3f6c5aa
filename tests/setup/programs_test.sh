#!/usr/bin/env bash
# Every program that the project's shell scripts call is installed by
# scripts/setup.sh: it comes from a package setup.sh installs, from one of
# their dependencies, or from the base system that every Debian machine has
# (the packages of priority "required", and apt). A program found here only
# because somebody installed it by hand would pass every test on this machine
# and fail on a fresh one.
#   programs_test.sh PROJECT_ROOT
set -euo pipefail
root=$1
cd "$root"

# Words of the scripts' messages that happen to be the names of programs
# too, none of them called.
not_called=" file time "

scripts=(.ci/run scripts/* app/res/*.sh fuzz/*.sh tests/*/*.sh)

# setup.sh's package list, the packages they depend on, and the base system.
mapfile -t wanted < <(sed -n '/^packages=(/,/^)/p' scripts/setup.sh | sed -e '1d;$d' -e 's/#.*//' |
  tr -s ' \t' '\n' | sed '/^$/d')
[ ${#wanted[@]} -gt 5 ] || { echo "FAILED: no package list found in scripts/setup.sh"; exit 1; }
declare -A provided=()
while read -r p; do provided[$p]=setup; done < <(
  apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances "${wanted[@]}" 2>/dev/null | grep -v '^ ' | sed 's/:.*//')
while read -r p prio; do
  [ "$prio" = required ] && provided[$p]=base
done < <(dpkg-query -W -f='${Package} ${Priority}\n')
provided[apt]=base

# The functions the scripts define are not programs.
declare -A functions=()
while read -r f; do functions[$f]=1; done < <(
  sed -n -E 's/^[[:space:]]*([A-Za-z_][A-Za-z0-9_]*)\(\)[[:space:]]*\{.*/\1/p' "${scripts[@]}")

# The words of the scripts outside comments, variables, assignments, the
# names in paths (a program the scripts start by its path is the project's
# own) and file name extensions.
mapfile -t words < <(sed -E -e 's/^[[:space:]]*#.*//' -e 's/[[:space:]]#.*//' \
  -e 's/\$\{?[A-Za-z_][A-Za-z0-9_]*//g' -e 's/\b[A-Za-z_][A-Za-z0-9_]*=//g' \
  -e 's#[/\\]+[A-Za-z0-9_.+-]+##g' -e 's/\.[A-Za-z0-9]+\b//g' "${scripts[@]}" |
  grep -oE '[A-Za-z][A-Za-z0-9_.+-]*[A-Za-z0-9]' | sort -u)

# Each program named, as every file it may be on PATH, through symbolic
# links and alternatives, with /bin and /usr/bin as the same folder.
declare -A program_of=()
programs=()
for word in "${words[@]}"; do
  case "$not_called" in *" $word "*) continue ;; esac
  [ -n "${functions[$word]:-}" ] && continue
  [ "$(type -t "$word" 2>/dev/null)" = file ] || continue
  programs+=("$word")
  while read -r path; do
    for p in "$path" "$(readlink -f "$path")"; do
      for q in "$p" "${p/#\/usr\/bin\//\/bin/}" "${p/#\/bin\//\/usr\/bin/}"; do
        program_of[$q]="${program_of[$q]:-} $word"
      done
    done
  done < <(type -aP "$word")
done

# The packages each program's files belong to, from dpkg's file lists.
declare -A packages_of=()
while IFS=$'\t' read -r package path; do
  for word in ${program_of[$path]}; do
    case "${packages_of[$word]:-} " in *" $package "*) ;; *) packages_of[$word]="${packages_of[$word]:-} $package" ;; esac
  done
done < <(printf '%s\n' "${!program_of[@]}" | grep -HxF -f - /var/lib/dpkg/info/*.list |
  sed -E 's|^.*/([^/:]+)(:[^/]*)?\.list:|\1\t|')

failures=0
for word in "${programs[@]}"; do
  where=$(grep -l -w -- "$word" "${scripts[@]}" | tr '\n' ' ')
  ok=
  for package in ${packages_of[$word]:-}; do [ -n "${provided[$package]:-}" ] && ok=1; done
  if [ -z "${packages_of[$word]:-}" ]; then
    echo "FAILED: '$word' ($(type -P "$word")), used in $where, belongs to no package: installed by hand?"
    failures=$((failures + 1))
  elif [ -z "$ok" ]; then
    echo "FAILED: '$word', used in $where, comes from${packages_of[$word]}, which scripts/setup.sh does not install"
    failures=$((failures + 1))
  fi
done

echo "${#programs[@]} programs named in ${#scripts[@]} scripts checked against the ${#wanted[@]} packages of scripts/setup.sh"
[ "$failures" -eq 0 ]
