#pragma once

#include "convertimg/core/Error.h"
#include "convertimg/core/Image.h"
#include "convertimg/libcodecs/TiffHandle.h"

namespace convertimg::detail {

// Reads 8-bit samples stored in tiles, or in strips of separate planes, into
// `image`, whose channels are the file's samples in order: exact, where
// libtiff's RGBA interface would premultiply the alpha and round it away.
Status readTiffBlocks(TIFF* tif, Image& image, const TiffMessages& messages);

}  // namespace convertimg::detail
