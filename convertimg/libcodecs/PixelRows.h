#pragma once

#include "core/Image.h"

#include <cstdint>
#include <vector>

// Pixel work the four codecs share: one row from any format to another.
namespace convertimg::detail {

// Converts `width` pixels. Colour to gray uses Rec. 601 luma; alpha that the
// target cannot hold is flattened onto white; a missing alpha becomes opaque.
void convertRow(const std::uint8_t* src, PixelFormat from, std::uint8_t* dst, PixelFormat to,
                int width);

// Top-down, tightly packed copy of `image` in format `to`.
std::vector<std::uint8_t> packedPixels(const Image& image, PixelFormat to);

// A top-down, tightly packed image of the given size, pixels zeroed.
Image blankImage(int width, int height, PixelFormat format);

// True when every alpha value of the image is 255 (or it has no alpha).
bool isOpaque(const Image& image);

}  // namespace convertimg::detail
