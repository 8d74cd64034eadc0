#!/usr/bin/env bash
# Installs what the benchmark needs: the peer converters, the reference codec
# tools for the floors, timing and profiling tools, and the photo packages the
# data is cut from. Debian packages only; not part of the test command.
set -euo pipefail
pkgs=(
  graphicsmagick imagemagick libvips-tools
  libjpeg-turbo-progs netpbm
  time hyperfine linux-perf valgrind python3
  plasma-workspace-wallpapers mate-backgrounds
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
