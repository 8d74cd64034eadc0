#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build (the installed form
# among its tests), the formatting and clang-tidy checks, then the core and the
# converter under AddressSanitizer and UndefinedBehaviorSanitizer, then under
# ThreadSanitizer (the workers share schedulers, pieces and colour tables), then
# the Debian package checked by lintian, then each fuzz target for a short
# while. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
bash scripts/install-deps.sh

echo "== build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

echo "== style (clang-format, clang-tidy)"
bash scripts/style.sh build

echo "== sanitizers (address, undefined)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCONVIMG_SANITIZE=ON -DCONVIMG_GUI=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900

echo "== threads (ThreadSanitizer)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONVIMG_TSAN=ON -DCONVIMG_GUI=OFF >/dev/null
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 900

echo "== Debian package (lintian)"
bash scripts/package.sh

if [ -d convertimg/fuzz ] && [ -f scripts/fuzz.sh ]; then
  echo "== fuzz (short)"
  bash scripts/fuzz.sh "${FUZZ_SECONDS:-15}"
fi
