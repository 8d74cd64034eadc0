#pragma once

#include <cstddef>
#include <cstdint>

#include "convertimg/codecs/png/PngPaethRows.h"

namespace convertimg::detail {

constexpr int kPngSpareRows = kPaethRowsAtOnce - 1;

// Undoes the PNG row filters of rows `first` ... `first + rows - 1` of
// `data`, rows held as a filter type byte and `rowBytes` filtered bytes each,
// in place: row y ends up at y x rowBytes, so the buffer becomes the image's
// rows without a second copy. Rows before `first` must be undone already.
// `bpp` is 1 to 4 bytes a pixel. Stops at the first unknown filter type;
// returns the rows undone. Rows depend on the row above: serial, but with
// `spareRows` (kPngSpareRows x rowBytes, or null) runs of Paeth rows of 3 or 4
// bytes a pixel are undone a few at once.
int unfilterPngRows(std::uint8_t* data, std::size_t rowBytes, int first, int rows, int bpp,
                    std::uint8_t* spareRows);

}  // namespace convertimg::detail
