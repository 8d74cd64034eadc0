// GIF's LZW decoding, the one step of reading a GIF that cannot be shared.
// giflib walks each code's chain of prefixes back to its first index, one
// table look-up per index; here a code's string is copied from where it was
// output before, as LZ77 decoders copy a match, which takes about half of
// giflib's time on a photograph (bench/results.md).
#include "convertimg/codecs/gif/GifLzw.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "convertimg/core/ByteOrder.h"
#include "convertimg/core/StopRequest.h"

namespace convertimg::detail {
namespace {

constexpr int kMaxCodes = 4096;  // codes are at most 12 bits
constexpr int kMaxCodeBits = 12;
// Block data is gathered this much at a time, with room to read a word past it.
constexpr std::size_t kChunkBytes = std::size_t{64} << 10;
constexpr std::size_t kWord = sizeof(std::uint64_t);

// The bytes of the data blocks without their length bytes, a chunk at a time.
class BlockData {
  public:
    explicit BlockData(StreamReader& in) : in_(in), chunk_(kChunkBytes + kWord, 0) {}

    const std::uint8_t* begin() const { return chunk_.data(); }
    const std::uint8_t* end() const { return chunk_.data() + size_; }
    // True once the block that ends the data (length 0) was read.
    bool ended() const { return ended_; }
    // False when the file ended inside the blocks.
    bool whole() const { return whole_; }

    // Keeps the bytes from `from` on, moved to the front, and appends more
    // block data after them; `from` is invalid afterwards.
    void refill(const std::uint8_t* from) {
        const auto kept = static_cast<std::size_t>(end() - from);
        std::memmove(chunk_.data(), from, kept);
        size_ = kept;
        while (!ended_ && whole_ && size_ + 255 <= kChunkBytes) {
            const auto window = in_.peek(kChunkBytes);
            std::size_t used = 0;
            while (used < window.size() && size_ + 255 <= kChunkBytes) {
                const std::size_t length = window[used];
                if (length == 0) {
                    ended_ = true;
                    ++used;
                    break;
                }
                if (used + 1 + length > window.size()) {
                    break;
                }
                std::memcpy(chunk_.data() + size_, window.data() + used + 1, length);
                size_ += length;
                used += 1 + length;
            }
            in_.advance(used);
            // Not one whole block in the window: the file ends inside it.
            if (used == 0 && !ended_) {
                whole_ = false;
            }
        }
        std::fill_n(chunk_.data() + size_, kWord, std::uint8_t{0});
    }

    // Reads the blocks left, up to the one that ends them.
    void skipRest() {
        while (!ended_ && whole_) {
            refill(end());
        }
    }

  private:
    StreamReader& in_;
    std::vector<std::uint8_t> chunk_;
    std::size_t size_ = 0;
    bool ended_ = false;
    bool whole_ = true;
};

// Copies `length` bytes from `source` to `target`, further on in the same
// output; a source that runs into the target repeats, as it does in LZ77.
// `roomy`: 8 bytes more may be written past the end.
inline void copyString(std::uint8_t* target, const std::uint8_t* source, std::size_t length,
                       bool roomy) {
    if (roomy && static_cast<std::size_t>(target - source) >= kWord) {
        for (std::size_t k = 0; k < length; k += kWord) {
            std::memcpy(target + k, source + k, kWord);
        }
        return;
    }
    for (std::size_t k = 0; k < length; ++k) {
        target[k] = source[k];
    }
}

}  // namespace

LzwEnd decodeGifLzw(StreamReader& in, int codeSize, std::span<std::uint8_t> out,
                    std::array<bool, 256>& used) {
    // Strings are found by 32-bit offsets.
    if (codeSize < 2 || codeSize > 8 || out.size() > UINT32_MAX) {
        return LzwEnd::Unusual;
    }
    BlockData data(in);
    data.refill(data.end());
    const std::uint8_t* p = data.begin();
    std::uint64_t bits = 0;
    int bitCount = 0;

    // Where each code's string was output (an offset into `out`), and its length.
    std::array<std::uint32_t, kMaxCodes> start{};
    std::array<std::uint16_t, kMaxCodes> length{};
    const int clear = 1 << codeSize;
    const int endCode = clear + 1;
    int width = codeSize + 1;
    int next = clear + 2;
    int previous = -1;  // none since a clear code
    std::size_t previousStart = 0;
    std::size_t previousLength = 0;

    std::uint8_t* const o = out.data();
    const std::size_t count = out.size();
    std::size_t at = 0;
    while (at < count) {
        if (bitCount < width) {
            if (data.end() - p < static_cast<std::ptrdiff_t>(kWord)) {
                if (stopRequested()) {
                    return LzwEnd::Stopped;
                }
                data.refill(p);
                p = data.begin();
            }
            if (data.end() - p >= static_cast<std::ptrdiff_t>(kWord)) {
                bits |= loadLittle64(p) << bitCount;  // GIF packs codes from the low bit
                p += (63 - bitCount) >> 3;
                bitCount |= 56;
            } else {
                while (bitCount <= 56 && p < data.end()) {
                    bits |= std::uint64_t{*p++} << bitCount;
                    bitCount += 8;
                }
                // The blocks ended (or the file) before the last index.
                if (bitCount < width) {
                    return LzwEnd::Unusual;
                }
            }
        }
        const int code = static_cast<int>(bits & ((1u << width) - 1));
        bits >>= width;
        bitCount -= width;

        if (code == clear) {
            width = codeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        std::size_t stringLength = 1;
        const bool roomy = count - at >= kMaxCodes + kWord;
        if (code < clear) {
            // Every index is one of these: strings are made of them.
            o[at] = static_cast<std::uint8_t>(code);
            used[static_cast<std::size_t>(code)] = true;
        } else if (code > endCode && code < next) {
            stringLength = length[static_cast<std::size_t>(code)];
            copyString(o + at, o + start[static_cast<std::size_t>(code)],
                       std::min(stringLength, count - at), roomy);
        } else if (code == next && previous >= 0) {
            // The string being defined: the previous one and its own first index.
            stringLength = previousLength + 1;
            copyString(o + at, o + previousStart, std::min(stringLength, count - at), roomy);
        } else {
            return LzwEnd::Unusual;  // the end code before the last index, or a code not defined
        }
        if (previous >= 0 && next < kMaxCodes) {
            start[static_cast<std::size_t>(next)] = static_cast<std::uint32_t>(previousStart);
            length[static_cast<std::size_t>(next)] = static_cast<std::uint16_t>(previousLength + 1);
            ++next;
            if (next == 1 << width && width < kMaxCodeBits) {
                ++width;
            }
        }
        previous = code;
        previousStart = at;
        previousLength = stringLength;
        at += stringLength;
    }
    data.skipRest();
    return data.whole() ? LzwEnd::Complete : LzwEnd::Unusual;
}

}  // namespace convertimg::detail
