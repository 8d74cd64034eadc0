#!/usr/bin/env bash
# Builds the decoders' libFuzzer targets with clang and runs each for SECONDS (default 15),
# all at once, seeded from the shared test suites and our own fixtures. New crashes, hangs
# and leaks land in build-fuzz/artifacts and make the script fail; keep each such input
# under convertimg/testdata/crashers/<decoder>/ once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
root=$(pwd)
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCI_FUZZ=ON -DCI_SANITIZE=ON -DCI_GUI=OFF -DCI_TESTS=OFF >/dev/null
decoders=(bmp pcx tga gif jpeg tiff png)
cmake --build "$build" -j "$(nproc)" --target "${decoders[@]/#/fuzz_}"

suites="$root/../shared/testsuites"
declare -A patterns=(
  [bmp]='*.bmp' [pcx]='*.pcx' [tga]='*.tga' [gif]='*.gif'
  [jpeg]='*.jp*g' [tiff]='*.tif*' [png]='*.png'
)
mkdir -p "$build/artifacts"
pids=()
for d in "${decoders[@]}"; do
  corpus="$build/corpus/$d"
  seeds="$build/seeds/$d"
  mkdir -p "$corpus" "$seeds"
  # Small seeds only: big files slow every mutation down.
  for dir in "$suites" convertimg/testdata; do
    [ -d "$dir" ] && find "$dir" -type f -iname "${patterns[$d]}" -size -64k \
      -exec cp -n -t "$seeds" {} + 2>/dev/null || true
  done
  # Inputs that once crashed are replayed first.
  [ -d "convertimg/testdata/crashers/$d" ] && cp -n convertimg/testdata/crashers/$d/* "$seeds" 2>/dev/null || true
  ( ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    "$build/fuzz_$d" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=5 \
      -rss_limit_mb=1024 -malloc_limit_mb=600 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$d-" >"$build/fuzz-$d.log" 2>&1 ) &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  d=${decoders[$i]}
  if wait "${pids[$i]}"; then
    execs=$(grep -m1 'stat::number_of_executed_units' "$build/fuzz-$d.log" | awk '{print $2}')
    rate=$(grep -m1 'stat::average_exec_per_sec' "$build/fuzz-$d.log" | awk '{print $2}')
    echo "fuzz_$d: ${execs:-?} runs, ${rate:-?}/s, nothing found"
  else
    echo "fuzz_$d: FOUND a failure, see $build/fuzz-$d.log and $build/artifacts/" >&2
    tail -40 "$build/fuzz-$d.log" >&2
    status=1
  fi
done
exit $status
