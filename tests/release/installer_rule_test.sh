#!/usr/bin/env bash
# The installer's folder rule answers the table of folder names as korvane's
# rule does (tests/data/folder_names.txt, which the core tests read too): the
# rule's function, taken from the installer's script as it is, is built into
# a small program of its own that tells what it says of a folder, and run
# under Wine on code page 437 for each name of the table.
#   installer_rule_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
root=$1 build=$2
work="$build/installer-rule"
rm -rf "$work"
mkdir -p "$work"
template="$root/packaging/NSIS.template.in"

# The lines from the one that starts with $1 up to the next that starts
# with $2.
part() { sed -n "/^$1/,/^$2/p" "$template"; }
{
  cat <<'EOF'
Unicode true
Target amd64-unicode
OutFile "rule.exe"
SilentInstall silent
RequestExecutionLevel user
!include LogicLib.nsh
!include FileFunc.nsh
LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"
Var Component
Var IsDevice
Var FitText
Var FitPage
Var Fits
Var Controls
Var RuleFolder
Var RuleProblem
Var RuleItem
Var ConsoleCodePage
Var Proposal
EOF
  grep '^LangString Rule[A-Za-z]* ${LANG_ENGLISH}' "$template"
  part '!macro PushRegisters' '!macroend'
  part '!macro PopRegisters' '!macroend'
  part 'Function ${UN}DeviceName' 'FunctionEnd' | sed 's/${UN}//'
  part 'Function MakeControls' 'FunctionEnd'
  part 'Function FitsCodePage' 'FunctionEnd'
  part 'Function FolderRule' 'FunctionEnd'
  cat <<'EOF'
; The folder is the command line; what the rule says goes into answer.txt
; beside the program, in brackets.
Section
  ${GetParameters} $0
  StrCpy $RuleFolder $0
  StrCpy $Proposal "C:\Korvane"
  System::Call 'kernel32::GetOEMCP() i .r1'
  StrCpy $ConsoleCodePage $1
  Call MakeControls
  Call FolderRule
  FileOpen $1 "$EXEDIR\answer.txt" w
  FileWriteUTF16LE $1 "[$RuleProblem]"
  FileClose $1
SectionEnd
EOF
} >"$work/rule.nsi"
makensis -V1 "$work/rule.nsi" >"$work/makensis.log" 2>&1 || { cat "$work/makensis.log"; exit 1; }

program="Z:$(printf '%s' "$work/rule.exe" | tr / '\\')"
status=0 rows=0
while IFS='|' read -r name answer; do
  case $name in '#'* | '') continue ;; esac
  rows=$((rows + 1))
  folder="C:\\rule\\$name\\Korvane"
  rm -f "$work/answer.txt"
  KORVANE_WINE_LOCALE=C.UTF-8 "$root/scripts/wine-run" cmd /c "$program $folder" >/dev/null 2>&1 || true
  said=$(iconv -f UTF-16 -t UTF-8 "$work/answer.txt" 2>/dev/null || echo "nothing")
  if [ "$said" = "[]" ]; then got=pass; else got=refuse; fi
  if [ "$got" = "$answer" ]; then
    echo "ok: $folder: $got $said"
  else
    echo "FAILED: $folder: the table says $answer, the installer's rule: $said"
    status=1
  fi
done <"$root/tests/data/folder_names.txt"
[ "$rows" -gt 20 ] || { echo "FAILED: only $rows names in the table"; status=1; }
exit $status
