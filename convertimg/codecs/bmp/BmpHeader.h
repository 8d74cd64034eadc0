#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "convertimg/codecs/PaletteEntries.h"
#include "convertimg/core/Error.h"
#include "convertimg/core/HeaderCheck.h"
#include "convertimg/core/InputFile.h"

// A BMP's file and info headers, parsed and checked, for the decoder's readers.
namespace convertimg::detail {

enum BmpCompression : std::uint32_t {
    kBmpRgb = 0,
    kBmpRle8 = 1,
    kBmpRle4 = 2,
    kBmpBitFields = 3,
    kBmpRle24 = 4,  // in OS/2 headers; BI_JPEG in Windows ones
    kBmpAlphaBitFields = 6
};

// The file header, the largest info header and the bit-field masks after a short one.
constexpr std::size_t kBmpHeadBytes = 14 + 124 + 16;

struct BmpHeader {
    std::uint32_t dataOffset = 0;
    std::uint32_t infoSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = kBmpRgb;
    std::uint32_t colorsUsed = 0;
    std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
    std::size_t paletteOffset = 0;
    int paletteEntryBytes = 4;

    bool rle() const {
        return compression == kBmpRle8 || compression == kBmpRle4 || compression == kBmpRle24;
    }
    // Bytes of one stored row, padded to four.
    std::uint64_t rowBytes() const {
        return (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bits) + 31) / 32 * 4;
    }
};

// `head` is the start of a file of fileSize bytes, up to kBmpHeadBytes of it.
Result<BmpHeader> parseBmpHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize);

// What the size check needs of a parsed header.
HeaderFacts factsOf(const BmpHeader& h, std::uint64_t fileSize);

struct BmpPalette {
    std::array<std::uint8_t, 256 * 3> bgr{};
    PaletteEntries entries{0, 0};  // those the file holds
    const std::uint8_t* colour(unsigned index) const { return &bgr[std::size_t{index} * 3]; }
};

// The colour table after the header, of colorsUsed entries or, without, of 2^bits.
BmpPalette readBmpPalette(const InputFile& file, const BmpHeader& h);

}  // namespace convertimg::detail
