#pragma once

#include <optional>

#include "convertimg/core/Codec.h"

namespace convertimg::detail {

// The plain PNG, the kind nearly every writer makes: 8-bit gray, gray and
// alpha, RGB or RGBA, not interlaced, no palette or transparency chunk, no
// chunks beside the image data but text, EXIF and unknown ancillary
// ones. Its zlib stream is inflated whole by libdeflate into a buffer of the
// known size and the rows unfiltered there in place: on photographs about
// three times as fast as libspng's streaming (bench/results.md). Empty for
// any other file, and for any doubt about this one (a bad checksum, a stream
// that ends early or goes on, an unknown filter): libspng then reads it and
// decides.
std::optional<Result<Image>> decodePlainPng(const InputFile& file, const DecodeLimits& limits,
                                            RunContext& context);

// Any PNG through libspng, row by row into the image.
Result<Image> decodePngStreamed(const InputFile& file, const DecodeLimits& limits,
                                RunContext& context);

}  // namespace convertimg::detail
