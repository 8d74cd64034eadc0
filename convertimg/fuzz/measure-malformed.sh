#!/usr/bin/env bash
# Runs ConvertImg over every malformed file of the shared suites (the "reject"
# rows of testdata/suites/*.tsv and PngSuite's x* files), one file at a time into
# an empty folder, and checks each ends in a French failure line with no result.
# Prints the time and peak memory of each run (a measurement, not a test).
#   convertimg/fuzz/measure-malformed.sh [ConvertImg] [FORMAT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
exe=${1:-$root/build/bin/ConvertImg}
format=${2:-png}
suites=$root/../shared/testsuites
[ -x "$exe" ] || { echo "no program at $exe" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

files=()
for table in "$root"/convertimg/testdata/suites/*.tsv; do
  suite=$(basename "$table" .tsv)
  while IFS=$'\t' read -r path outcome _; do
    [ "$outcome" = reject ] && files+=("$suites/$suite/$path")
  done < <(grep -v '^#' "$table")
done
while IFS= read -r f; do files+=("$f"); done < <(find "$suites/pngsuite" -name 'x*.png' | sort)

# Refused by their suite's decoder but well-formed images of another format,
# which the program reads by content: converted, not counted as failures.
otherFormat=(jpeg/jpeg-decoder/mozilla/jpg-size-6x6.jpg)

bad=0 worstTime=0 worstRss=0
printf '%-70s %8s %8s  %s\n' file seconds MB message
for f in "${files[@]}"; do
  result=$(mktemp -d -p "$out")
  /usr/bin/time -f '%e %M' -o "$out/time" "$exe" "/$format" /S "$f" "$result" 2>"$out/err" >/dev/null && status=0 || status=$?
  read -r secs kb <"$out/time" || true
  # /usr/bin/time prints "Command exited with non-zero status" first when it fails.
  [[ "$secs" =~ ^[0-9.]+$ ]] || read -r secs kb < <(tail -n1 "$out/time")
  line=$(grep -m1 '^Échec' "$out/err" || true)
  verdict=ok
  [ "$status" = 1 ] || verdict="exit $status"
  [ -n "$line" ] || verdict="$verdict, no failure line"
  [ -z "$(ls -A "$result")" ] || verdict="$verdict, result left"
  name=${f#"$suites"/}
  if [[ " ${otherFormat[*]} " == *" $name "* ]]; then
    [ "$status" = 0 ] && [ -n "$(ls -A "$result")" ] && verdict=ok line="converti (autre format)"
  fi
  [ "$verdict" = ok ] || bad=$((bad + 1))
  mb=$((kb / 1024))
  printf '%-70s %8s %8s  %s\n' "$name" "$secs" "$mb" "${verdict/#ok/}${line#*: }"
  awk -v a="$secs" -v b="$worstTime" 'BEGIN{exit !(a>b)}' && worstTime=$secs
  [ "$mb" -gt "$worstRss" ] && worstRss=$mb
done
echo "${#files[@]} files, $bad not refused cleanly; slowest ${worstTime} s, largest ${worstRss} MB"
[ "$bad" = 0 ]
