#pragma once

#include <cstddef>
#include <cstdint>

#include <unistd.h>

namespace convertimg {

// The host's page size: 4 KiB on most, 16 or 64 KiB on some ARM64 kernels.
inline std::size_t hostPageBytes() {
    static const auto bytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return bytes;
}

// The pages wholly inside [data, data + bytes), the only ones a block may ask
// the kernel about: the pages it shares with its neighbours are theirs too.
struct WholePages {
    std::uint8_t* first = nullptr;
    std::uint8_t* end = nullptr;  // first when there is none
    std::size_t bytes() const { return static_cast<std::size_t>(end - first); }
};

// `pageBytes`, a power of two, is the host's but in tests.
inline WholePages wholePagesOf(std::uint8_t* data, std::size_t bytes,
                               std::size_t pageBytes = hostPageBytes()) {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::size_t head = static_cast<std::size_t>(-start & (pageBytes - 1));
    const std::size_t tail = static_cast<std::size_t>((start + bytes) & (pageBytes - 1));
    if (bytes < head + tail + pageBytes) {
        return {data, data};
    }
    return {data + head, data + bytes - tail};
}

}  // namespace convertimg
