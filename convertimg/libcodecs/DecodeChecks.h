#pragma once

#include "core/Codec.h"

#include <cstddef>
#include <cstdint>

namespace convertimg::detail {

// Checks a header's dimensions before any pixel is allocated: both positive,
// width x height within the pixel limit, and within what `fileSize` bytes of
// data can describe at `maxPixelsPerByte` (the format's best compression).
Status checkDimensions(std::uint64_t width, std::uint64_t height, const DecodeLimits& limits,
                       std::size_t fileSize, std::uint64_t maxPixelsPerByte);

}  // namespace convertimg::detail
