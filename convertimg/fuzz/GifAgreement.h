#pragma once

#include "convertimg/fuzz/FuzzDecoder.h"
#include "convertimg/libcodecs/GifDecode.h"
#include "convertimg/libcodecs/LibCodecs.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace convertimg::fuzz {

// Our LZW decoder reads what giflib reads, pixel for pixel and error for
// error, or leaves the frame to giflib. Comparing every row reads every pixel,
// so that a short buffer shows under AddressSanitizer.
inline bool gifAgreesWithGiflib(const std::uint8_t* data, std::size_t size) {
    const DecodeLimits limits = fuzzLimits();
    const MemoryFile file({data, size});
    const auto ours = decodeGif(file, limits);
    const auto giflib = detail::decodeGifWithGiflib(file, limits);
    if (bool(ours) != bool(giflib)) return false;
    if (!ours) return message(ours.error()) == message(giflib.error());
    const Image& a = ours.value();
    const Image& b = giflib.value();
    if (a.width != b.width || a.height != b.height || a.format != b.format) return false;
    const std::size_t rowBytes = static_cast<std::size_t>(a.width) * a.channels();
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0) return false;
    return true;
}

}  // namespace convertimg::fuzz
