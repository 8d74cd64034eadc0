#pragma once

#include <cstdint>
#include <vector>

#include "convertimg/testsupport/TestImages.h"

// Small files of the formats the converter reads by itself, written field by
// field, for variants no other program need have made.
namespace convertimg::test {

// BMP: file header, info header of `infoSize` bytes (12 for OS/2 1.x), the
// palette, then `data`. Masks go in a longer header, or after a 40-byte one.
Bytes bmpFile(std::uint32_t infoSize, std::int32_t width, std::int32_t height, unsigned bits,
              std::uint32_t compression, const std::vector<Rgba>& palette,
              const std::vector<std::uint8_t>& data, std::vector<std::uint32_t> masks = {});

// PCX of 3 x 2 pixels: 128-byte header, data, optional trailing VGA palette.
Bytes pcxFile(unsigned bits, unsigned planes, unsigned bytesPerLine,
              const std::vector<Rgba>& headerPalette, const std::vector<std::uint8_t>& data,
              const std::vector<Rgba>& vga = {});

// TGA of 3 x 2 pixels: 18-byte header, colour map, data.
Bytes tgaFile(unsigned type, unsigned bits, unsigned descriptor,
              const std::vector<std::uint8_t>& data, const std::vector<std::uint8_t>& map = {},
              unsigned mapLength = 0, unsigned mapBits = 0, unsigned mapFirst = 0);

}  // namespace convertimg::test
