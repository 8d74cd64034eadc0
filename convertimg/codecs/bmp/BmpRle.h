#pragma once

#include "convertimg/codecs/bmp/BmpHeader.h"
#include "convertimg/core/Codec.h"

namespace convertimg::detail {

// A run-length BMP (RLE8, RLE4 or the OS/2 RLE24), its header checked. Pixels
// the data leaves out (moved over by a delta, after an early end of line or of
// picture) come out transparent, as most readers draw them; the image is BGRA
// then, BGR when every pixel is drawn.
Result<Image> decodeBmpRle(const InputFile& file, const BmpHeader& h, RunContext& context);

}  // namespace convertimg::detail
