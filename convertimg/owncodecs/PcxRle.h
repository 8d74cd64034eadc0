#pragma once

#include <cstddef>
#include <cstdint>

namespace convertimg {

// The most bytes packPcxRle writes for `size` bytes: a lone byte from 0xC0 up
// takes two.
constexpr std::size_t pcxRleBound(std::size_t size) {
    return 2 * size;
}

// One plane line in PCX run-length form at `out`; returns the end. Runs of up
// to 63 bytes as a count byte (0xC0 | n) and the value; a lone byte below 0xC0
// as itself.
inline std::uint8_t* packPcxRle(const std::uint8_t* line, std::size_t size, std::uint8_t* out) {
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t value = line[i];
        std::size_t run = 1;
        const std::size_t most = size - i < 63 ? size - i : 63;
        while (run < most && line[i + run] == value) ++run;
        if (run > 1 || value >= 0xC0) *out++ = static_cast<std::uint8_t>(0xC0 | run);
        *out++ = value;
        i += run;
    }
    return out;
}

}  // namespace convertimg
