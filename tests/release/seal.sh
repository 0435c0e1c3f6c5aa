# Sourced by the release tests. Ends the record $1 with the check the
# installer writes: the SHA-256 of its words and of the record's lines, as a
# forger who read the installer could. $work is the test's scratch folder.
seal() {
  local body="$work/record.body"
  grep -av '^check ' "$1" >"$body" || true
  printf 'check %s\r\n' "$({ printf 'Korvane install record'; cat "$body"; } | sha256sum | cut -d' ' -f1)" >>"$body"
  mv "$body" "$1"
}
