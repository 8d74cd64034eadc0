// The rows of a started JPEG decompressor into an image: on the calling
// thread, or in bands shared by the run's free workers.
#pragma once

#include "convertimg/codecs/jpeg/JpegDecompressor.h"
#include "convertimg/core/Codec.h"
#include "convertimg/core/EarlyImage.h"
#include "convertimg/core/Image.h"

namespace convertimg::detail {

// What the decompressor's rows are turned into: CMYK goes to RGB.
struct JpegRowKind {
    bool cmyk = false;
    bool inverted = false;  // CMYK as Adobe writes it
};

// Every row of `image` from `d`, which is started and at its first row, then
// the file's end read; `early`, when given, told of the rows as they come.
Status readRowsAlone(Decompressor& d, const JpegRowKind& kind, Image& image, EarlyImage* early);

// The rows a band holds when the rows of `d`, whose header is read, are worth
// sharing, 0 when they are not. They are for a one-scan file (each band's
// decoder reads the entropy-coded data up to its band, which costs about a
// third of decoding it), large, with a worker free to help. `rowBytes`: of the
// image's rows.
JDIMENSION sharedBandRows(Decompressor& d, std::size_t rowBytes, const DecodeLimits& limits,
                          const RunContext& context);

// readRowsAlone, the rows decoded in bands of `bandRows` by the calling thread
// and by free workers, each through a decompressor of its own over `file`
// that skips to the bands it claims: the same pixels, and the same error for
// a damaged file.
Status readRowsShared(Decompressor& d, const InputFile& file, const JpegRowKind& kind, Image& image,
                      EarlyImage* early, RunContext& context, JDIMENSION bandRows);

}  // namespace convertimg::detail
