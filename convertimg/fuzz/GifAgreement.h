#pragma once

#include <cstddef>
#include <cstdint>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/gif/GifDecode.h"
#include "convertimg/fuzz/FuzzDecoder.h"

namespace convertimg::fuzz {

// Our LZW decoder reads what giflib reads, pixel for pixel and error for
// error, or leaves the frame to giflib. Comparing every row reads every pixel,
// so that a short buffer shows under AddressSanitizer.
inline bool gifAgreesWithGiflib(const std::uint8_t* data, std::size_t size) {
    const DecodeLimits limits = fuzzLimits();
    const MemoryFile file({data, size});
    const auto ours = decodeGif(file, limits, RunContext::inlineOnly());
    const auto giflib = detail::decodeGifWithGiflib(file, limits, RunContext::inlineOnly());
    return sameOutcome(ours, giflib);
}

}  // namespace convertimg::fuzz
