#!/usr/bin/env bash
# Installs what the benchmark needs: the peer converters, the reference codec
# tools for the floors, timing and profiling tools, and the photo packages the
# data is cut from. Debian packages only; not part of the test command.
set -euo pipefail
pkgs=(
  graphicsmagick imagemagick libvips-tools
  libjpeg-turbo-progs netpbm giflib-tools
  time hyperfine linux-perf valgrind python3
  plasma-workspace-wallpapers mate-backgrounds
)
bash "$(dirname "$0")/../scripts/apt-install-missing.sh" "${pkgs[@]}"
