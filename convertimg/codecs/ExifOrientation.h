#pragma once

#include <cstdint>
#include <span>

#include "convertimg/core/Image.h"
#include "convertimg/core/RunContext.h"

namespace convertimg::detail {

// The orientation tag (0x0112) of an APP1 payload ("Exif\0\0" then a TIFF
// header in either byte order): 1..8, or 1 when absent, malformed or out of range.
int exifOrientation(std::span<const std::uint8_t> app1);

// The image turned as a viewer shows it for EXIF orientation 1..8
// (5..8 swap width and height). The result is top-down and tightly packed.
Image orientUpright(const Image& image, int orientation, RunContext& context);

// Gives a decoded image the metadata of its file, the pixels turned first as
// its EXIF says, so that the orientation can say 1 wherever it goes.
void withMetadata(Image& image, Metadata found, RunContext& context);
// When `found` leaves the pixels as stored, attaches it at once (before any
// row is decoded, so that the image may be given early) and returns true;
// otherwise leaves it for withMetadata once every row is read.
bool attachIfUpright(Image& image, Metadata& found);

}  // namespace convertimg::detail
