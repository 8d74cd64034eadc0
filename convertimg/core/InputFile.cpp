/*
 * Serves reads from a block of memory, shortened at its end.
 */
#include "convertimg/core/InputFile.h"

#include <algorithm>
#include <cstring>

namespace convertimg {

std::size_t MemoryFile::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    // Tested first, as the subtraction below would wrap past the end.
    if (offset >= bytes_.size()) {
        return 0;
    }
    const std::size_t n = std::min<std::uint64_t>(into.size(), bytes_.size() - offset);
    if (n != 0) {
        std::memcpy(into.data(), bytes_.data() + offset, n);
    }
    return n;
}

}  // namespace convertimg
