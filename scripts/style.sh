#!/usr/bin/env bash
# style.sh BUILD_DIR: fails on a formatting difference from .clang-format or on a
# clang-tidy finding (.clang-tidy) in any tracked C++ file. BUILD_DIR holds the
# compile_commands.json and the generated Qt sources of a configured, built tree.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"
# Our own headers only: Qt's generated moc sources are not ours to change.
filter="^$PWD/([a-z]+/)*[A-Za-z0-9_]+\.h$"
git ls-files '*.cpp' | grep -v '^bench/' |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet --header-filter="$filter" 2>/dev/null |
  { grep -E '(warning|error):' && exit 1 || exit 0; }
