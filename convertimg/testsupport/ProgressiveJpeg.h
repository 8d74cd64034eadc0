#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <vector>

#include <jpeglib.h>

namespace convertimg::test {

// A progressive JPEG written by libjpeg itself, as another program would
// write one: `components` 1 (gray) or 3 (RGB), row y's samples from row(y),
// libjpeg's simple progression unless `scans` are given.
std::vector<std::uint8_t> progressiveJpeg(int width, int height, int components,
                                          const std::function<const std::uint8_t*(int)>& row,
                                          std::span<const jpeg_scan_info> scans = {},
                                          int quality = 75);

}  // namespace convertimg::test
