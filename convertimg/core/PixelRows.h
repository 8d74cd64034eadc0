#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convertimg/core/Image.h"

namespace convertimg {

// Converts `width` pixels from one layout to another. Alpha dropped on the way
// is flattened onto white; gray is spread to three channels; colour goes to gray
// by its luma. The same layout copies.
void convertRow(const std::uint8_t* source, PixelFormat from, std::uint8_t* target, PixelFormat to,
                int width);

// A top-down, tightly packed copy of `image` in layout `to`.
std::vector<std::uint8_t> packedPixels(const Image& image, PixelFormat to);

// A top-down, tightly packed image of the given size, pixels zeroed, taken
// outside any run; a decoder takes its image through its RunContext.
Image blankImage(int width, int height, PixelFormat format);
// The same with pixels left undefined, for a caller that writes every one.
Image uninitialisedImage(int width, int height, PixelFormat format);
// A converter picked once per image, so that no row pays for a dispatch per pixel.
using RowConvertFn = void (*)(const std::uint8_t* source, std::uint8_t* target, int width);
RowConvertFn rowConverter(PixelFormat from, PixelFormat to);

// Hands an encoder the rows of an image in the layout it writes. When the image
// already has that layout the rows are the image's own bytes; otherwise each row
// is converted into one scratch row, valid until the next call.
class RowReader {
  public:
    RowReader(const Image& image, PixelFormat wanted);

    // The y-th row from the top.
    const std::uint8_t* row(int y);
    // True when rows come straight from the image, with no conversion.
    bool direct() const { return convert_ == nullptr; }
    PixelFormat format() const { return wanted_; }
    std::size_t rowBytes() const;

  private:
    const Image& image_;
    PixelFormat wanted_;
    RowConvertFn convert_;
    std::vector<std::uint8_t> scratch_;
};

}  // namespace convertimg
