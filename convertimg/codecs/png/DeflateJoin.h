#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace convertimg::detail {

// Where the last block of a complete raw deflate stream starts, and where its
// end-of-block code ends, both in bits from the first byte (least significant
// bit first, as deflate packs them).
struct FinalBlock {
    std::size_t headerBit = 0;
    std::size_t endBit = 0;
};

// Walks the blocks of `stream` without producing output. Empty when the stream
// is malformed or ends before its final block does.
std::optional<FinalBlock> findFinalBlock(std::span<const std::uint8_t> stream);

// Appends `stream`, a complete raw deflate stream, to `out` so that another
// stream can follow it: its final block is marked non-final and an empty stored
// block brings the output to a byte boundary. This is how pieces compressed on
// their own (libdeflate knows no stream state) make one deflate stream. False
// when `stream` is malformed.
bool appendJoinable(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> stream);

// The Adler-32 of two byte runs one after the other, from the checksum of each
// (both started at 1) and the second's length.
std::uint32_t adler32Combine(std::uint32_t first, std::uint32_t second, std::size_t secondBytes);

}  // namespace convertimg::detail
