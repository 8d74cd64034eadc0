#pragma once

#include <cstddef>
#include <cstdint>

namespace convertimg {

constexpr std::size_t kPageBytes = 4096;

// The pages wholly inside [data, data + bytes), the only ones a block may ask
// the kernel about: the pages it shares with its neighbours are theirs too.
struct WholePages {
    std::uint8_t* first = nullptr;
    std::uint8_t* end = nullptr;  // first when there is none
    std::size_t bytes() const { return static_cast<std::size_t>(end - first); }
};

inline WholePages wholePagesOf(std::uint8_t* data, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::size_t head = static_cast<std::size_t>(-start & (kPageBytes - 1));
    const std::size_t tail = static_cast<std::size_t>((start + bytes) & (kPageBytes - 1));
    if (bytes < head + tail + kPageBytes) return {data, data};
    return {data + head, data + bytes - tail};
}

}  // namespace convertimg
