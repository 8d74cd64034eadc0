#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>

#include "convertimg/core/ByteOrder.h"

namespace convertimg::fuzz {

// Mutations almost always break a chunk's CRC, and the decoder stops there: the
// PNG target mends every CRC first so that the fuzzer reaches the chunk parsers
// and the inflater.
inline void mendCrcs(std::vector<std::uint8_t>& png) {
    std::size_t at = 8;  // after the signature
    while (at + 12 <= png.size()) {
        const std::uint32_t length = loadBig32(&png[at]);
        if (length > png.size() - at - 12) {
            return;
        }
        const std::uint32_t crc =
            static_cast<std::uint32_t>(crc32(0, &png[at + 4], static_cast<uInt>(length) + 4));
        storeBig32(&png[at + 8 + length], crc);
        at += std::size_t{length} + 12;
    }
}

}  // namespace convertimg::fuzz
