#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>

namespace convertimg::fuzz {

inline std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Mutations almost always break a chunk's CRC, and the decoder stops there: the
// PNG target mends every CRC first so that the fuzzer reaches the chunk parsers
// and the inflater.
inline void mendCrcs(std::vector<std::uint8_t>& png) {
    std::size_t at = 8;  // after the signature
    while (at + 12 <= png.size()) {
        const std::uint32_t length = bigEndian32(&png[at]);
        if (length > png.size() - at - 12) {
            return;
        }
        const std::uint32_t crc =
            static_cast<std::uint32_t>(crc32(0, &png[at + 4], static_cast<uInt>(length) + 4));
        std::uint8_t* out = &png[at + 8 + length];
        out[0] = static_cast<std::uint8_t>(crc >> 24);
        out[1] = static_cast<std::uint8_t>(crc >> 16);
        out[2] = static_cast<std::uint8_t>(crc >> 8);
        out[3] = static_cast<std::uint8_t>(crc);
        at += std::size_t{length} + 12;
    }
}

}  // namespace convertimg::fuzz
