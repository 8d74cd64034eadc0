#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config clang-format clang-tidy
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libjpeg62-turbo-dev libspng-dev libtiff-dev libgif-dev
  libimagequant-dev libdeflate-dev zlib1g-dev libpng-dev nettle-dev
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool wmctrl x11-apps x11-utils xclip openbox imagemagick fonts-liberation
  graphicsmagick libtiff-tools libjpeg-turbo-progs
  desktop-file-utils appstream man-db lintian dpkg-dev file binutils python3
  libimage-exiftool-perl python3-pil
  weston qt6-wayland
  at-spi2-core python3-pyatspi dbus-bin orca
)
bash "$(dirname "$0")/apt-install-missing.sh" "${pkgs[@]}"
