#pragma once

#include "convertimg/core/Codec.h"

namespace convertimg::detail {

// A GIF read by giflib alone, our LZW decoder left out: the reading that
// decodeGif must give, for the tests and the fuzzer that compare the two.
Result<Image> decodeGifWithGiflib(const InputFile& file, const DecodeLimits& limits);

}  // namespace convertimg::detail
