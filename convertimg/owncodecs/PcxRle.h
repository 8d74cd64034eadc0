#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace convertimg {

// Appends one plane line in PCX run-length form: runs of up to 63 bytes as a
// count byte (0xC0 | n) and the value; a lone byte below 0xC0 as itself.
inline void appendPcxRle(const std::uint8_t* line, std::size_t size,
                         std::vector<std::uint8_t>& out) {
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t value = line[i];
        std::size_t run = 1;
        while (i + run < size && run < 63 && line[i + run] == value) ++run;
        if (run > 1 || value >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | run));
        out.push_back(value);
        i += run;
    }
}

}  // namespace convertimg
