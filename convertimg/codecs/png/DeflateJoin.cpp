/*
 * Finds the bits where a deflate stream's last block starts and ends, so that streams compressed
 * apart can be put end to end. findFinalBlock passes over the blocks with one BitReader: stored
 * blocks are skipped by their length, while Huffman-coded ones are decoded symbol by symbol and
 * the values dropped, since their end shows only by decoding. appendJoinable uses the two
 * positions to patch a copy of the stream. The reader's position and its failure flag are shared
 * by the whole walk. adler32Combine works apart from this, on checksums alone.
 */
#include "convertimg/codecs/png/DeflateJoin.h"

#include <array>
#include <bit>
#include <cstring>

namespace convertimg::detail {
namespace {

// Longest code length build() accepts: it indexes its arrays by length without a check.
// walkDynamic keeps to this by storing only symbols below 16 as lengths.
constexpr int kMaxBits = 15;

// The failure flag is never cleared, and a failed read leaves the position at the end of the data.
// Callers can therefore take several fields in a row and test failed() once afterwards.
class BitReader {
  public:
    explicit BitReader(std::span<const std::uint8_t> data) : data_(data) {}

    // The next `count` bits (up to 16) without taking them, least significant
    // first; zeros past the end.
    unsigned peek(int count) const {
        const std::size_t byte = bit_ >> 3;
        std::uint32_t window = 0;
        // Three bytes are enough: 16 bits starting at bit 7 of a byte use 23 of the 24.
        if (byte + 3 <= data_.size()) {
            window = data_[byte] | std::uint32_t{data_[byte + 1]} << 8 |
                     std::uint32_t{data_[byte + 2]} << 16;
        } else {
            for (std::size_t i = 0; byte + i < data_.size(); ++i) {
                window |= std::uint32_t{data_[byte + i]} << (8 * i);
            }
        }
        return (window >> (bit_ & 7)) & ((1u << count) - 1u);
    }
    // Takes `count` bits; sets the failure flag past the end.
    void skip(int count) {
        if (bit_ + static_cast<std::size_t>(count) > data_.size() * 8) {
            failed_ = true;
            bit_ = data_.size() * 8;
            return;
        }
        bit_ += static_cast<std::size_t>(count);
    }
    unsigned take(int count) {
        const unsigned value = peek(count);
        skip(count);
        return failed_ ? 0 : value;
    }
    // True while 8 bytes are left from the current one: room for a whole
    // length and distance (at most 48 bits), read without bound checks.
    bool roomForPair() const { return (bit_ >> 3) + 8 <= data_.size(); }
    unsigned peekUnchecked(int count) const {
        if constexpr (std::endian::native != std::endian::little) {
            return peek(count);
        }
        std::uint64_t window;
        std::memcpy(&window, data_.data() + (bit_ >> 3), sizeof window);
        return static_cast<unsigned>(window >> (bit_ & 7)) & ((1u << count) - 1u);
    }
    void skipUnchecked(int count) { bit_ += static_cast<std::size_t>(count); }
    void alignToByte() { bit_ = (bit_ + 7) & ~std::size_t{7}; }
    // Counts from the current whole byte, so the position must be aligned beforehand, as
    // findFinalBlock does for stored blocks.
    void skipBytes(std::size_t n) {
        if (bit_ / 8 + n > data_.size()) {
            failed_ = true;
        }
        bit_ = failed_ ? data_.size() * 8 : bit_ + 8 * n;
    }
    std::size_t position() const { return bit_; }
    bool failed() const { return failed_; }

  private:
    std::span<const std::uint8_t> data_;
    std::size_t bit_ = 0;
    bool failed_ = false;
};

// A canonical Huffman code. Codes of up to kFastBits bits, nearly all of them,
// come from one table look-up; longer ones are decoded a bit at a time. The
// walk used to go bit by bit throughout and cost as much as a third of the
// deflating it follows.
class Huffman {
  public:
    // False for an over-subscribed code.
    bool build(const std::uint8_t* lengths, int n) {
        counts_.fill(0);
        for (int s = 0; s < n; ++s) {
            ++counts_[lengths[s]];
        }
        // Length 0 means the symbol has no code; counting those would shift the first code of
        // length 1 below.
        counts_[0] = 0;
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            // Codes still free at this length, each free shorter one splitting in two. Three codes
            // of length 1 give 2 * 1 - 3 = -1 and are refused. A positive rest is accepted: the
            // fixed distance code uses 30 of its 32.
            left = 2 * left - counts_[len];
            if (left < 0) {
                return false;
            }
        }
        std::array<int, kMaxBits + 2> offsets{};
        for (int len = 1; len <= kMaxBits; ++len) {
            offsets[len + 1] = offsets[len] + counts_[len];
        }
        for (int s = 0; s < n; ++s) {
            if (lengths[s] != 0) {
                // Sorts symbols by code length, then by value, the order in which canonical codes
                // are given out; decode() relies on it.
                symbols_[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
            }
        }

        // Canonical codes by length, stored bit-reversed: deflate sends a code's
        // first bit first, into the low bits of what peek() returns.
        fast_.fill(0);
        std::array<unsigned, kMaxBits + 1> next{};
        for (int len = 1, code = 0; len <= kMaxBits; ++len) {
            // First code of each length. Lengths 2, 1, 3, 3 for symbols 0 to 3 give 0 for length
            // 1, (0 + 1) << 1 = 2 for length 2 and (2 + 1) << 1 = 6 for length 3.
            code = (code + counts_[len - 1]) << 1;
            next[len] = static_cast<unsigned>(code);
        }
        for (int s = 0; s < n; ++s) {
            const int len = lengths[s];
            if (len == 0) {
                continue;
            }
            const unsigned code = next[len]++;
            if (len > kFastBits) {
                continue;
            }
            unsigned reversed = 0;
            for (int i = 0; i < len; ++i) {
                reversed |= (code >> i & 1u) << (len - 1 - i);
            }
            // Fills every entry whose low bits are this code, whatever follows it. Code 110
            // reversed is 3, so entries 3, 11, 19 and so on, 128 in all, get the symbol. An entry
            // is never 0, as len is at least 1.
            for (unsigned i = reversed; i < (1u << kFastBits); i += 1u << len) {
                fast_[i] = static_cast<std::uint16_t>(s << 4 | len);
            }
        }
        return true;
    }
    // decode() where BitReader::roomForPair() holds.
    int decodeUnchecked(BitReader& in) const {
        const unsigned entry = fast_[in.peekUnchecked(kFastBits)];
        if (entry == 0) {
            return decode(in);
        }
        in.skipUnchecked(static_cast<int>(entry & 15));
        return static_cast<int>(entry >> 4);
    }
    // The next symbol, or -1 for a code that is not in the table.
    int decode(BitReader& in) const {
        const unsigned entry = fast_[in.peek(kFastBits)];
        if (entry != 0) {
            in.skip(static_cast<int>(entry & 15));
            return in.failed() ? -1 : static_cast<int>(entry >> 4);
        }
        // Starts again from the code's first bit, since peek() took nothing. `first` is the first
        // code of the current length and `index` its place in symbols_. With the lengths 2, 1, 3,
        // 3, bits 1, 1, 0 reach length 3 with code 6, first 6 and index 2, hence symbol 2.
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            code |= static_cast<int>(in.take(1));
            const int count = counts_[len];
            if (code - first < count) {
                // May rest on the zeros take() gives past the end, so callers have to look at
                // failed() as well.
                return symbols_[index + code - first];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
            if (in.failed()) {
                return -1;
            }
        }
        return -1;
    }

  private:
    static constexpr int kFastBits = 10;
    std::array<int, kMaxBits + 1> counts_{};
    std::array<std::uint16_t, 320> symbols_{};
    // Symbol << 4 | code length, 0 where the next bits start a longer code (or none).
    std::array<std::uint16_t, 1u << kFastBits> fast_{};
};

constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Reads up to the end-of-block symbol, 256. Extra bits carry nothing needed here, but must be
// passed over to reach the next code.
bool walkCodes(BitReader& in, const Huffman& literals, const Huffman& distances) {
    for (;;) {
        if (in.roomForPair()) {
            const int symbol = literals.decodeUnchecked(in);
            if (symbol < 0) {
                return false;
            }
            if (symbol < 256) {
                continue;
            }
            if (symbol == 256) {
                return true;
            }
            // The fixed code gives 286 and 287 codes too, though they stand for no length; they
            // would also index past kLengthExtra.
            if (symbol > 285) {
                return false;
            }
            in.skipUnchecked(kLengthExtra[static_cast<std::size_t>(symbol - 257)]);
            const int distance = distances.decodeUnchecked(in);
            if (distance < 0 || distance > 29) {
                return false;
            }
            in.skipUnchecked(kDistanceExtra[static_cast<std::size_t>(distance)]);
            continue;
        }
        const int symbol = literals.decode(in);
        if (symbol < 0 || in.failed()) {
            return false;
        }
        if (symbol < 256) {
            continue;
        }
        if (symbol == 256) {
            return true;
        }
        if (symbol > 285) {
            return false;
        }
        in.take(kLengthExtra[static_cast<std::size_t>(symbol - 257)]);
        const int distance = distances.decode(in);
        if (distance < 0 || distance > 29) {
            return false;
        }
        // Running out of data here or in the distance code is caught by the failed() test on the
        // next literal.
        in.take(kDistanceExtra[static_cast<std::size_t>(distance)]);
    }
}

// The tables are built once, on the first call. Symbols 286 and 287 must be counted although
// walkCodes refuses them: with them the 9-bit codes start at (48 + 152) << 1 = 400, without them
// at 396.
bool walkFixed(BitReader& in) {
    static const auto tables = [] {
        std::array<std::uint8_t, 288> lengths{};
        for (int s = 0; s < 288; ++s) {
            lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        }
        std::array<std::uint8_t, 30> distanceLengths{};
        distanceLengths.fill(5);
        std::pair<Huffman, Huffman> t;
        t.first.build(lengths.data(), 288);
        t.second.build(distanceLengths.data(), 30);
        return t;
    }();
    return walkCodes(in, tables.first, tables.second);
}

bool walkDynamic(BitReader& in) {
    const int literalCount = static_cast<int>(in.take(5)) + 257;
    const int distanceCount = static_cast<int>(in.take(5)) + 1;
    const int lengthCodeCount = static_cast<int>(in.take(4)) + 4;
    // The 5-bit fields can give up to 288 and 32. These limits keep the total within the 316
    // entries of `lengths`.
    if (literalCount > 286 || distanceCount > 30) {
        return false;
    }
    static constexpr std::array<std::uint8_t, 19> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};
    // Lengths the header leaves out stay 0, meaning unused: with the minimum of 4, only 16, 17, 18
    // and 0 can have codes.
    std::array<std::uint8_t, 19> codeLengths{};
    for (int i = 0; i < lengthCodeCount; ++i) {
        codeLengths[kOrder[static_cast<std::size_t>(i)]] = static_cast<std::uint8_t>(in.take(3));
    }
    Huffman lengthCode;
    if (!lengthCode.build(codeLengths.data(), 19)) {
        return false;
    }

    // Literal and distance lengths form one sequence, so a repeat may run from the first set into
    // the second; they are split only when the tables are built.
    std::array<std::uint8_t, 316> lengths{};
    const int total = literalCount + distanceCount;
    for (int at = 0; at < total;) {
        const int symbol = lengthCode.decode(in);
        if (symbol < 0 || in.failed()) {
            return false;
        }
        if (symbol < 16) {
            lengths[static_cast<std::size_t>(at++)] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        // Symbol 16 repeats the previous length 3 to 6 times, and so needs one before it; 17 and
        // 18 write 3 to 10 and 11 to 138 zeros.
        std::uint8_t repeated = 0;
        int times = 0;
        if (symbol == 16) {
            if (at == 0) {
                return false;
            }
            repeated = lengths[static_cast<std::size_t>(at - 1)];
            times = 3 + static_cast<int>(in.take(2));
        } else if (symbol == 17) {
            times = 3 + static_cast<int>(in.take(3));
        } else {
            times = 11 + static_cast<int>(in.take(7));
        }
        if (at + times > total) {
            return false;
        }
        while (times-- > 0) {
            lengths[static_cast<std::size_t>(at++)] = repeated;
        }
    }
    Huffman literals, distances;
    if (!literals.build(lengths.data(), literalCount) ||
        !distances.build(lengths.data() + literalCount, distanceCount)) {
        return false;
    }
    return walkCodes(in, literals, distances);
}

}  // namespace

std::optional<FinalBlock> findFinalBlock(std::span<const std::uint8_t> stream) {
    BitReader in(stream);
    for (;;) {
        // Noted before the header is taken, because appendJoinable clears the bit at this
        // position.
        const std::size_t header = in.position();
        const bool last = in.take(1) != 0;
        const unsigned type = in.take(2);
        bool ok = false;
        if (type == 0) {
            in.alignToByte();
            const unsigned length = in.take(16);
            const unsigned check = in.take(16);
            ok = !in.failed() && (length ^ 0xFFFFu) == check;
            if (ok) {
                in.skipBytes(length);
            }
        } else if (type == 1) {
            ok = walkFixed(in);
        } else if (type == 2) {
            ok = walkDynamic(in);
        }
        // Type 3 leaves `ok` false. failed() is tested too because skipBytes() can run out after
        // `ok` was set.
        if (!ok || in.failed()) {
            return std::nullopt;
        }
        if (last) {
            return FinalBlock{header, in.position()};
        }
    }
}

bool appendJoinable(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> stream) {
    // The walk comes before any change, so a malformed stream leaves `out` as it was.
    const auto final = findFinalBlock(stream);
    if (!final) {
        return false;
    }
    const std::size_t start = out.size();
    out.insert(out.end(), stream.begin(),
               stream.begin() + static_cast<std::ptrdiff_t>((final->endBit + 7) / 8));
    out[start + final->headerBit / 8] &= static_cast<std::uint8_t>(~(1u << (final->headerBit % 8)));
    // An empty non-final stored block: a 3-bit zero header in what is left of the
    // last byte (or in one more), then LEN 0 and its complement.
    const std::size_t freeBits = (8 - final->endBit % 8) % 8;
    // With endBit % 8 at 6, two bits are free and the header runs into the added byte; at 3, five
    // are free and it fits.
    if (freeBits < 3) {
        out.push_back(0);
    }
    // Must follow the push: when endBit falls on a byte boundary, this is the byte just added.
    out[start + final->endBit / 8] &= static_cast<std::uint8_t>((1u << (final->endBit % 8)) - 1u);
    out.insert(out.end(), {0x00, 0x00, 0xFF, 0xFF});
    return true;
}

std::uint32_t adler32Combine(std::uint32_t first, std::uint32_t second, std::size_t secondBytes) {
    constexpr std::uint32_t kBase = 65521;
    const auto rem = static_cast<std::uint32_t>(secondBytes % kBase);
    // The first run's sums, carried over secondBytes more bytes, plus the second's.
    std::uint32_t a = (first & 0xFFFF) + (second & 0xFFFF) + kBase - 1;
    // Each checksum starts at 1, so the second's start is taken off once in `a` and once per byte
    // in `b`; adding kBase keeps the sums from going below zero. For "a" then "b", a = 98 + 99 - 1
    // = 196 and b = 98 + 98 + 99 - 1 = 294.
    std::uint32_t b = static_cast<std::uint32_t>(
        (std::uint64_t{rem} * (first & 0xFFFF) + (first >> 16) + (second >> 16) + kBase - rem) %
        kBase);
    a %= kBase;
    return b << 16 | a;
}

}  // namespace convertimg::detail
