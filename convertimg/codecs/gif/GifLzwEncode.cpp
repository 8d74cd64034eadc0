/*
 * Turns runs of indices into LZW codes, then shifts the results together into one bit stream cut
 * into sub-blocks. code() looks up each prefix and index in a hash table and gives finished
 * strings to put(), which packs their codes. Each call rewrites the coder's table and pending
 * bits, so a coder serves one thread at a time. append() takes the pieces in image order, before
 * one finish().
 */
#include "convertimg/codecs/gif/GifLzwEncode.h"

#include <algorithm>
#include <utility>

namespace convertimg::detail {
namespace {

constexpr int kMaxBits = 12;
// giflib clears once this code is given out, one short of the 12 bits' last.
constexpr std::uint32_t kLastCode = (1u << kMaxBits) - 1;

}  // namespace

LzwCoder::LzwCoder(int minCodeSize)
    : clearCode_(1u << minCodeSize),
      endCode_(clearCode_ + 1),
      firstBits_(minCodeSize + 1),
      slots_(std::size_t{1} << kSlotBits, kEmpty) {
    reset();
}

void LzwCoder::reset() {
    std::fill(slots_.begin(), slots_.end(), kEmpty);
    nextCode_ = endCode_ + 1;
    bits_ = firstBits_;
}

// The width test runs before the caller adds its entry, when nextCode_ equals a decoder's count
// after reading this code, so both widen together: with 2-bit indices, nextCode_ is 8 at the third
// code and the fourth takes 4 bits.
void LzwCoder::put(std::uint32_t code, LzwPiece& out) {
    pending_ |= std::uint64_t{code} << pendingBits_;
    pendingBits_ += bits_;
    out.bits += static_cast<std::uint64_t>(bits_);
    while (pendingBits_ >= 8) {
        out.bytes.push_back(static_cast<std::uint8_t>(pending_));
        pending_ >>= 8;
        pendingBits_ -= 8;
    }
    // As giflib: wider codes once the next code to give out needs them.
    if (nextCode_ >= (1u << bits_) && bits_ < kMaxBits) {
        ++bits_;
    }
}

void LzwCoder::code(std::span<const std::uint8_t> indices, bool last, LzwPiece& out) {
    out.bytes.clear();
    out.bits = 0;
    pending_ = 0;
    pendingBits_ = 0;
    reset();
    std::uint32_t current = indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const std::uint32_t index = indices[i];
        const std::uint32_t key = current << 8 | index;
        std::uint32_t slot = (key * 2654435761u) >> (32 - kSlotBits);
        std::uint32_t entry = slots_[slot];
        while (entry != kEmpty && (entry >> 12) != key) {
            slot = (slot + 1) & ((1u << kSlotBits) - 1);
            entry = slots_[slot];
        }
        if (entry != kEmpty) {
            current = entry & 0xFFF;
            continue;
        }
        put(current, out);
        current = index;
        // Stored codes stop at 4094, so no entry can equal kEmpty. `current` already holds the
        // next string's first index and outlives the clear.
        if (nextCode_ >= kLastCode) {
            put(clearCode_, out);
            reset();
        } else {
            slots_[slot] = key << 12 | nextCode_++;
        }
    }
    put(current, out);
    // Without the clear code a decoder would keep this table and width while the next piece starts
    // afresh.
    put(last ? endCode_ : clearCode_, out);
    if (pendingBits_ > 0) {
        out.bytes.push_back(static_cast<std::uint8_t>(pending_));
    }
}

LzwStream::LzwStream(int minCodeSize, BlockSink sink) : sink_(std::move(sink)) {
    carry_ = 1u << minCodeSize;  // the clear code that starts every stream
    carryBits_ = minCodeSize + 1;
    while (carryBits_ >= 8) {
        putByte(static_cast<std::uint8_t>(carry_));
        carry_ >>= 8;
        carryBits_ -= 8;
    }
}

bool LzwStream::flushBlock() {
    // An empty block must not go out: a length of 0 ends the image's data.
    if (block_[0] == 0) {
        return true;
    }
    const bool put = sink_(block_);
    block_[0] = 0;
    return put;
}

bool LzwStream::putByte(std::uint8_t byte) {
    block_[1 + block_[0]] = byte;
    if (++block_[0] == 255) {
        return flushBlock();
    }
    return true;
}

bool LzwStream::append(const LzwPiece& piece) {
    const std::size_t whole = static_cast<std::size_t>(piece.bits / 8);
    const int rest = static_cast<int>(piece.bits % 8);
    for (std::size_t i = 0; i < whole; ++i) {
        // carryBits_ is below 8 here, and stays the same as each byte in pushes one out.
        const std::uint32_t joined = carry_ | std::uint32_t{piece.bytes[i]} << carryBits_;
        if (!putByte(static_cast<std::uint8_t>(joined))) {
            return false;
        }
        carry_ = joined >> 8;
    }
    if (rest > 0) {
        const std::uint32_t tail = piece.bytes[whole] & ((1u << rest) - 1);
        carry_ |= tail << carryBits_;
        carryBits_ += rest;
        // 5 carried bits and 6 more make 11: one byte goes out, 3 bits stay.
        if (carryBits_ >= 8) {
            if (!putByte(static_cast<std::uint8_t>(carry_))) {
                return false;
            }
            carry_ >>= 8;
            carryBits_ -= 8;
        }
    }
    return true;
}

bool LzwStream::finish() {
    // Zeros above the carried bits pad the last byte.
    if (carryBits_ > 0 && !putByte(static_cast<std::uint8_t>(carry_))) {
        return false;
    }
    carry_ = 0;
    carryBits_ = 0;
    return flushBlock();
}

}  // namespace convertimg::detail
