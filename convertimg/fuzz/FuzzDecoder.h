#pragma once

#include "convertimg/core/Codec.h"

#include <cstddef>
#include <cstdint>

// One libFuzzer entry per decoder: decode under a small pixel limit, so that the
// fuzzer explores the parsers rather than the allocator.
namespace convertimg::fuzz {

inline int decodeOnce(DecodeFn decode, const std::uint8_t* data, std::size_t size) {
    DecodeLimits limits;
    limits.maxPixels = std::uint64_t{1} << 22;
    const MemoryFile file({data, size});
    auto image = decode(file, limits);
    if (image) {
        const Image& img = image.value();
        // Touch the last row so that a short buffer shows up under AddressSanitizer.
        if (img.height > 0 && img.width > 0) {
            volatile std::uint8_t last = img.row(img.height - 1)[img.width * img.channels() - 1];
            (void)last;
        }
    }
    return 0;
}

}  // namespace convertimg::fuzz
