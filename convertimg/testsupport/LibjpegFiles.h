#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <vector>

#include <jpeglib.h>

namespace convertimg::test {

// JPEG files written by libjpeg itself, as another program would write them;
// row y's samples from row(y), `components` of them a pixel.

// Progressive: 1 (gray) or 3 (RGB) components, libjpeg's simple progression
// unless `scans` are given.
std::vector<std::uint8_t> progressiveJpeg(int width, int height, int components,
                                          const std::function<const std::uint8_t*(int)>& row,
                                          std::span<const jpeg_scan_info> scans = {},
                                          int quality = 75);

// One scan: gray, RGB, or CMYK (4 components, Adobe's inverted values).
struct BaselineLayout {
    int components = 3;
    // Of the first component, the others' being 1.
    int horizontalSampling = 1;
    int verticalSampling = 1;
    int restartRows = 0;      // rows of blocks between restart markers; 0: none
    bool arithmetic = false;  // arithmetic coding in place of Huffman's
    int quality = 90;
    // Huffman tables of the image's own, in place of the standard ones.
    bool optimizeCoding = false;
};
std::vector<std::uint8_t> baselineJpeg(int width, int height, const BaselineLayout& layout,
                                       const std::function<const std::uint8_t*(int)>& row);

}  // namespace convertimg::test
