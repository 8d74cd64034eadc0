#!/usr/bin/env bash
# Builds the Debian package from this tree and checks it: a release build of
# its own in build-package/ (no tests, Debian's hardening flags), CPack, then
# lintian, which fails the script on any error. Prints the package's path:
#   build-package/conversion-images_VERSION_ARCH.deb
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
bash scripts/install-deps.sh >&2

# Debian's flags with every hardening (relocations read-only and bound at
# start too, in the programs and in the window's module), given on each
# configure so that a change reaches the cache; the preprocessor's flags
# (fortified functions) go with the compiler's.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCONVIMG_TESTS=OFF \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
cmake --build build-package -j "$jobs" >&2
rm -f build-package/conversion-images_*.deb
(cd build-package && cpack -G DEB >&2)
deb=$(ls build-package/conversion-images_*.deb)
lintian --fail-on error --info "$deb" >&2
# What Qt loads on a Wayland desktop is no library dpkg-shlibdeps can see.
dpkg-deb -f "$deb" Recommends | grep -qw qt6-wayland ||
  { echo "the package does not recommend qt6-wayland" >&2; exit 1; }
echo "$deb"
