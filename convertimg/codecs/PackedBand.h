#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace convertimg::detail {

// The encoded bytes of a band of rows, in a buffer left unzeroed: the encoder
// takes a bound of their size and writes only the `size` bytes it filled.
struct PackedBand {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;

    std::uint8_t* reserve(std::size_t bound) {
        bytes = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
        return bytes.get();
    }
};

}  // namespace convertimg::detail
