#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace convertimg {

// The most bytes packPcxRle writes for `size` bytes: a lone byte from 0xC0 up
// takes two.
constexpr std::size_t pcxRleBound(std::size_t size) {
    return 2 * size;
}

namespace detail {

constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The high bit of each byte of `w` from 0xC0 up, which is a run's count in
// PCX data, and of no other byte.
constexpr std::uint64_t countBytesOf(std::uint64_t w) {
    return w & (w << 1) & kHighBits;
}

// The high bit of the first zero byte of `w` (later bytes may be marked too).
constexpr std::uint64_t firstZeroByteOf(std::uint64_t w) {
    return (w - kEveryByte) & ~w & kHighBits;
}

// How many of a word's 8 bytes, in memory order on a little-endian host, come
// before the first one `mark` flags.
constexpr std::size_t bytesBefore(std::uint64_t mark) {
    return mark == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(mark)) / 8;
}

}  // namespace detail

// One plane line in PCX run-length form at `out`; returns the end. Runs of up
// to 63 bytes as a count byte (0xC0 | n) and the value; a lone byte below 0xC0
// as itself. The output must have room for pcxRleBound(size) bytes.
inline std::uint8_t* packPcxRle(const std::uint8_t* line, std::size_t size, std::uint8_t* out) {
    std::size_t i = 0;
    while (i < size) {
        if constexpr (std::endian::native == std::endian::little) {
            // Photographs are mostly lone bytes: eight at a time while no byte
            // starts a run or needs a count. Eight bytes are copied and only
            // the lone ones kept; the bound leaves room for the rest.
            while (i + 9 <= size) {
                const std::uint64_t here = detail::load64(line + i);
                const std::uint64_t next = detail::load64(line + i + 1);
                const std::uint64_t mark =
                    detail::firstZeroByteOf(here ^ next) | detail::countBytesOf(here);
                const std::size_t lone = detail::bytesBefore(mark);
                std::memcpy(out, line + i, 8);
                out += lone;
                i += lone;
                if (lone < 8) break;
            }
        }
        if (i == size) break;
        const std::uint8_t value = line[i];
        std::size_t run = 1;
        const std::size_t most = size - i < 63 ? size - i : 63;
        if constexpr (std::endian::native == std::endian::little) {
            // Smooth images have long runs: eight bytes compared at a time.
            const std::uint64_t repeated = value * detail::kEveryByte;
            while (run + 8 <= most) {
                const std::uint64_t differ = detail::load64(line + i + run) ^ repeated;
                if (differ != 0) {
                    run += static_cast<std::size_t>(std::countr_zero(differ)) / 8;
                    break;
                }
                run += 8;
            }
        }
        while (run < most && line[i + run] == value) ++run;
        if (run > 1 || value >= 0xC0) *out++ = static_cast<std::uint8_t>(0xC0 | run);
        *out++ = value;
        i += run;
    }
    return out;
}

}  // namespace convertimg
