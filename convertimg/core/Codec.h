#pragma once

#include "Error.h"
#include "Image.h"

#include <cstdint>
#include <span>
#include <string>

namespace convertimg {

// Checked by every decoder against the header before it allocates pixels.
struct DecodeLimits {
    std::uint64_t maxPixels = std::uint64_t{1} << 28;
};

struct EncodeOptions {
    int jpegQuality = 75;  // 0..100, read by the JPEG encoder only
    bool dither = false;   // Floyd-Steinberg when colours go to a palette
};

// Decoders read a whole file held in memory.
using DecodeFn = Result<Image> (*)(std::span<const std::uint8_t> file, const DecodeLimits& limits);
// Encoders write a complete file at path (a temporary name the caller renames).
using EncodeFn = Status (*)(const Image& image, const EncodeOptions& options,
                            const std::string& path);

}  // namespace convertimg
