#!/usr/bin/env bash
# Builds the decoders' libFuzzer targets with clang and runs each for SECONDS (default 15),
# all at once, seeded from the shared test suites and our own fixtures. New crashes, hangs
# and leaks land in <build>/artifacts and make the script fail; keep each such input
# under convertimg/testdata/crashers/<decoder>/ once fixed: fuzz_replay_test replays them.
#
#   scripts/fuzz.sh [SECONDS] [DECODER...]      e.g. scripts/fuzz.sh 1800 tiff gif
#   FUZZ_BUILD=build-fuzz-long scripts/fuzz.sh 1800   (a build folder of its own)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
shift || true
root=$(pwd)
build=${FUZZ_BUILD:-build-fuzz}
all=(bmp pcx tga gif jpeg tiff png metadata)
if [ $# -gt 0 ]; then decoders=("$@"); else decoders=("${all[@]}"); fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCONVIMG_FUZZ=ON -DCONVIMG_SANITIZE=ON -DCONVIMG_GUI=OFF -DCONVIMG_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${decoders[@]/#/fuzz_}" >/dev/null

suites="$root/../shared/testsuites"
declare -A patterns=(
  [bmp]='*.bmp' [pcx]='*.pcx' [tga]='*.tga' [gif]='*.gif'
  [jpeg]='*.jp*g' [tiff]='*.tif*' [png]='*.png'
  [metadata]='*.tif*'  # TIFF files are TIFF structures, as EXIF blocks are
)
mkdir -p "$build/artifacts"
pids=()
for d in "${decoders[@]}"; do
  [ -n "${patterns[$d]:-}" ] || { echo "unknown decoder: $d" >&2; exit 2; }
  corpus="$build/corpus/$d"
  seeds="$build/seeds/$d"
  mkdir -p "$corpus" "$seeds"
  # Small seeds only: big files slow every mutation down.
  for dir in "$suites" convertimg/testdata; do
    [ -d "$dir" ] && find "$dir" -type f -iname "${patterns[$d]}" -size -64k \
      -exec cp -n -t "$seeds" {} + 2>/dev/null || true
  done
  # The TIFF suite's own fuzz findings carry no extension.
  if [ "$d" = tiff ] && [ -d "$suites/tiff" ]; then
    find "$suites/tiff" -path '*fuzz_images*' -type f -size -64k -print0 |
      while IFS= read -r -d '' f; do cp -n "$f" "$seeds/fz-$(basename "$(dirname "$f")")-$(cksum <"$f" | cut -d' ' -f1)"; done
  fi
  # Inputs that once crashed are replayed first.
  [ -d "convertimg/testdata/crashers/$d" ] && cp -n convertimg/testdata/crashers/$d/* "$seeds" 2>/dev/null || true
  # Earlier runs' logs are kept, for the totals over restarts.
  [ -f "$build/fuzz-$d.log" ] && mv "$build/fuzz-$d.log" "$build/fuzz-$d.$(date +%s).log"
  # rss_limit leaves room for the sanitizers' shadow memory and quarantine over the
  # 2^22 pixel limit the fuzz targets decode under (FuzzDecoder.h); malloc_limit
  # catches one allocation without bound.
  ( ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    "$build/bin/fuzz_$d" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=5 \
      -rss_limit_mb=2048 -malloc_limit_mb=600 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$d-" >"$build/fuzz-$d.log" 2>&1 ) &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  d=${decoders[$i]}
  if wait "${pids[$i]}"; then
    execs=$(grep -m1 'stat::number_of_executed_units' "$build/fuzz-$d.log" | awk '{print $2}')
    rate=$(grep -m1 'stat::average_exec_per_sec' "$build/fuzz-$d.log" | awk '{print $2}')
    slowest=$(grep -m1 'stat::slowest_unit_time_sec' "$build/fuzz-$d.log" | awk '{print $2}')
    rss=$(grep -m1 'stat::peak_rss_mb' "$build/fuzz-$d.log" | awk '{print $2}')
    echo "fuzz_$d: ${seconds}s, ${execs:-?} runs, ${rate:-?}/s, slowest ${slowest:-?}s, peak ${rss:-?} MB, nothing found"
  else
    echo "fuzz_$d: FOUND a failure, see $build/fuzz-$d.log and $build/artifacts/" >&2
    tail -40 "$build/fuzz-$d.log" >&2
    status=1
  fi
done
exit $status
