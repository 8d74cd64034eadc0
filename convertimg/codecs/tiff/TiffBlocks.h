#pragma once

#include "convertimg/codecs/tiff/TiffHandle.h"
#include "convertimg/core/Error.h"
#include "convertimg/core/Image.h"

namespace convertimg::detail {

// Reads 8- or 16-bit samples stored in tiles or strips, contiguous or in
// separate planes, into `image`, whose 8-bit channels are the file's samples
// in order (16 bits rounded to the nearest level): exact, where libtiff's RGBA
// interface would premultiply the alpha and round it away, and drop the low
// byte of 16-bit gray.
Status readTiffBlocks(TIFF* tif, Image& image, const TiffMessages& messages);

}  // namespace convertimg::detail
