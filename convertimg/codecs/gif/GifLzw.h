#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "convertimg/core/StreamReader.h"

namespace convertimg::detail {

enum class LzwEnd {
    Complete,  // every index read, and the data blocks up to their end
    Unusual,   // a stream giflib must judge: see decodeGifLzw
    Stopped,   // a stop was requested
};

// Decodes a GIF frame's LZW-coded indices into `out`, one byte each in the
// order the file stores them; `in` stands at the first data block, after the
// code size byte. Only the plain form is read here: a code size of 2 to 8, at
// most 2^32 indices, every code defined when met, no end code and no end of
// the blocks before the last index, and the blocks ending before the file
// does. Anything else is
// Unusual, with `out` undefined, and giflib reads the frame again to say what
// is wrong or to read it as it always has.
// Sets `used` for each index value met.
LzwEnd decodeGifLzw(StreamReader& in, int codeSize, std::span<std::uint8_t> out,
                    std::array<bool, 256>& used);

}  // namespace convertimg::detail
