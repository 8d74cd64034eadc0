#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace convertimg::detail {

// A piece of GIF's LZW code stream: its bits, first in the lowest bit of the
// first byte, as GIF packs them.
struct LzwPiece {
    std::vector<std::uint8_t> bytes;
    std::uint64_t bits = 0;
};

// GIF's LZW over pieces of one image's indices, each coded from a fresh table
// and ended by a clear code (the last piece by the end code), so that pieces
// are coded on any thread and joined bit to bit in order. Within a piece the
// codes and their widths are giflib's: one piece gives giflib's very bytes.
// Our own because giflib codes one stream on one thread, the slowest step of a
// big image's GIF (bench/results.md).
class LzwCoder {
  public:
    // `minCodeSize`: the bits of an index, 2 to 8.
    explicit LzwCoder(int minCodeSize);

    // Codes `indices` (at least one) as one piece into `out`.
    void code(std::span<const std::uint8_t> indices, bool last, LzwPiece& out);

  private:
    void reset();
    void put(std::uint32_t code, LzwPiece& out);

    const std::uint32_t clearCode_;
    const std::uint32_t endCode_;
    const int firstBits_;
    std::uint32_t nextCode_ = 0;
    int bits_ = 0;
    std::uint64_t pending_ = 0;  // bits not yet in whole bytes
    int pendingBits_ = 0;
    // The strings in the table: open addressing on prefix << 8 | index,
    // each slot key << 12 | code. A quarter full at the most, and small
    // enough to stay in the core's cache: a table of every key was slower.
    static constexpr int kSlotBits = 14;
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
    std::vector<std::uint32_t> slots_;
};

// Joins the pieces of one image's code stream in order, after the clear code
// that starts it, and hands it on in GIF's sub-blocks: a length byte (1 to
// 255), then that many bytes.
class LzwStream {
  public:
    using BlockSink = std::function<bool(const std::uint8_t* block)>;
    LzwStream(int minCodeSize, BlockSink sink);

    // False when the sink failed.
    bool append(const LzwPiece& piece);
    // Hands on what is left, as a last, shorter sub-block.
    bool finish();

  private:
    bool putByte(std::uint8_t byte);
    bool flushBlock();

    BlockSink sink_;
    std::uint32_t carry_ = 0;  // bits below a whole byte, joined before the next piece
    int carryBits_ = 0;
    std::uint8_t block_[256] = {};
};

}  // namespace convertimg::detail
