#pragma once

#include <string>

#include "convertimg/core/Error.h"
#include "convertimg/core/Image.h"

namespace convertimg {
class PieceScheduler;
}

namespace convertimg::detail {

// Writes `image` as an 8-bit PNG at `path`: rows filtered one by one (adaptive
// choice), the whole image deflated by libdeflate at `level` (1 to 12), the ICC
// profile kept as iCCP. A file left half-written by a failure is removed.
// With `scheduler`, its free workers filter and deflate strips of the image
// alongside; the file's bytes are the same either way.
Status writePng(const Image& image, const std::string& path, int level,
                PieceScheduler* scheduler = nullptr);

}  // namespace convertimg::detail
