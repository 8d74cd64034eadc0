#!/usr/bin/env bash
# rooms-apart-test.sh CODECS_DIR: fails when a format's code includes another
# format's, so that each format can be read, changed and tested on its own.
set -euo pipefail
cd "$1"
formats=(bmp pcx tga gif jpeg png tiff)
status=0
for room in "${formats[@]}" palette; do
  for other in "${formats[@]}"; do
    [[ $other == "$room" ]] && continue
    if grep -rn "#include \"convertimg/codecs/$other/" "$room"; then
      echo "$room uses $other" >&2
      status=1
    fi
  done
done
exit $status
