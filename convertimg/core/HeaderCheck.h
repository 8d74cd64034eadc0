#pragma once

#include <cstddef>
#include <cstdint>

#include "convertimg/core/Codec.h"

namespace convertimg {

// What a decoder learnt from a header, checked before it allocates anything.
struct HeaderFacts {
    std::int64_t width = 0;
    std::int64_t height = 0;
    int channels = 3;  // of the decoded image
    // Bytes the pixel data needs at least in the file, and the bytes the file
    // still holds after the header.
    std::uint64_t minDataBytes = 0;
    std::uint64_t availableBytes = 0;
    // For compressed data: the most pixels one byte can describe at the format's
    // best compression; 0 when the format has no such bound.
    std::uint64_t maxPixelsPerByte = 0;
};

// Refuses zero or negative sizes, sizes over an int, width x height (computed
// without overflow) over limits.maxPixels, more pixels than availableBytes can
// describe at maxPixelsPerByte, and data the file is too short to hold.
Status checkHeader(const HeaderFacts& facts, const DecodeLimits& limits);

// The check of a decoder whose library decodes to at most four channels and
// whose compressed data may fill the whole file: width x height against the
// limits and against what fileBytes can describe at maxPixelsPerByte.
Status checkCompressedSize(std::int64_t width, std::int64_t height, std::uint64_t fileBytes,
                           std::uint64_t maxPixelsPerByte, const DecodeLimits& limits);

// a x b, or UINT64_MAX when the product overflows.
std::uint64_t multiplySaturated(std::uint64_t a, std::uint64_t b);

}  // namespace convertimg
