#pragma once

#include "convertimg/codecs/tiff/TiffHandle.h"
#include "convertimg/core/Error.h"
#include "convertimg/core/Image.h"

namespace convertimg {
class PieceScheduler;
}

namespace convertimg::detail {

// Writes the pixels of `image` into `out`, a TIFF handle whose layout and
// compression tags are set (rows in `rowFormat`). Each strip is compressed on
// its own (LZW and PackBits strips are independent), by libtiff, on any of
// `scheduler`'s workers, and the strips go into `out` raw and in order: the
// file's bytes are the same as written row by row on one thread.
Status writeTiffStrips(TIFF* out, const Image& image, PixelFormat rowFormat,
                       PieceScheduler* scheduler);

}  // namespace convertimg::detail
