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

// The lone bytes (neither starting a run nor from 0xC0 up) that begin the
// `left` bytes at `line`, eight at a time while at least nine are left, copied
// to `out`; returns how many. Eight bytes are written for each step, so `out`
// must have room for the bound of what is left.
inline std::size_t packLoneBytes(const std::uint8_t* line, std::size_t left, std::uint8_t* out) {
    std::size_t done = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (done + 9 <= left) {
            const std::uint64_t here = load64(line + done);
            const std::uint64_t next = load64(line + done + 1);
            const std::size_t lone = bytesBefore(firstZeroByteOf(here ^ next) | countBytesOf(here));
            std::memcpy(out + done, line + done, 8);
            done += lone;
            if (lone < 8) {
                break;
            }
        }
    }
    return done;
}

// How many of the `most` bytes at `line` (1 at the least) equal the first.
inline std::size_t runLength(const std::uint8_t* line, std::size_t most) {
    std::size_t run = 1;
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t repeated = line[0] * kEveryByte;
        while (run + 8 <= most) {
            const std::uint64_t differ = load64(line + run) ^ repeated;
            if (differ != 0) {
                return run + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
            }
            run += 8;
        }
    }
    while (run < most && line[run] == line[0]) {
        ++run;
    }
    return run;
}

}  // namespace detail

// One plane line in PCX run-length form at `out`; returns the end. Runs of up
// to 63 bytes as a count byte (0xC0 | n) and the value; a lone byte below 0xC0
// as itself. The output must have room for pcxRleBound(size) bytes.
// Photographs are mostly lone bytes, smooth images long runs: both are
// looked at eight bytes at a time.
inline std::uint8_t* packPcxRle(const std::uint8_t* line, std::size_t size, std::uint8_t* out) {
    std::size_t i = 0;
    while (i < size) {
        const std::size_t lone = detail::packLoneBytes(line + i, size - i, out);
        out += lone;
        i += lone;
        if (i == size) {
            break;
        }
        const std::uint8_t value = line[i];
        const std::size_t run = detail::runLength(line + i, size - i < 63 ? size - i : 63);
        if (run > 1 || value >= 0xC0) {
            *out++ = static_cast<std::uint8_t>(0xC0 | run);
        }
        *out++ = value;
        i += run;
    }
    return out;
}

// What a reader of PCX data copies at once: the lone bytes (below 0xC0) that
// begin the `available` bytes at `in`, eight at a time while eight are there
// and `out` has room for them; returns how many were copied.
inline std::size_t unpackLoneBytes(const std::uint8_t* in, std::size_t available, std::uint8_t* out,
                                   std::size_t room) {
    std::size_t done = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (done + 8 <= room && done + 8 <= available) {
            const std::size_t lone =
                detail::bytesBefore(detail::countBytesOf(detail::load64(in + done)));
            std::memcpy(out + done, in + done, 8);
            done += lone;
            if (lone < 8) {
                break;
            }
        }
    }
    return done;
}

}  // namespace convertimg
