#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "convertimg/core/Error.h"
#include "convertimg/core/Image.h"
#include "convertimg/core/InputFile.h"
#include "convertimg/core/JpegQuality.h"
#include "convertimg/core/RowBands.h"
#include "convertimg/core/RunContext.h"
#include "convertimg/core/StopRequest.h"

namespace convertimg {

// The settings of a conversion. What it runs in (the workers, the memory
// budget, the early encoder) is the RunContext given beside them.
//
// Checked by every decoder against the header before it allocates pixels.
// What a decoder does beyond that is bounded by the file itself (pixels per
// input byte in the header checks, scans per byte for progressive JPEG), never
// by the clock: a file that is only slow to read is still converted. Decoders
// and encoders also stop at their next row, strip, scan or piece once a stop
// was requested (core/StopRequest.h).
struct DecodeLimits {
    std::uint64_t maxPixels = std::uint64_t{1} << 28;
    // Rows of about this many bytes are one piece of work; tests and fuzzing
    // make it small, so that small images are split too.
    std::size_t bandBytes = kRowBandBytes;
};

struct EncodeOptions {
    int jpegQuality = kDefaultJpegQuality;  // 0..100, read by the JPEG encoder only
    bool dither = false;                    // Floyd-Steinberg when colours go to a palette
};

// Decoders read the file as they go; a read error shows to them as the file's end.
using DecodeFn = Result<Image> (*)(const InputFile& file, const DecodeLimits& limits,
                                   RunContext& context);
// Encoders write a complete file at path (a temporary name the caller renames).
using EncodeFn = Status (*)(const Image& image, const EncodeOptions& options,
                            const std::string& path, RunContext& context);

}  // namespace convertimg
