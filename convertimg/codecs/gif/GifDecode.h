#pragma once

#include <vector>

#include "convertimg/core/Codec.h"

namespace convertimg::detail {

// A GIF read by giflib alone, our LZW decoder left out: the reading that
// decodeGif must give, for the tests and the fuzzer that compare the two.
Result<Image> decodeGifWithGiflib(const InputFile& file, const DecodeLimits& limits,
                                  RunContext& context);

// A frame's indices, a byte a pixel in row order, lie at the end of the block
// of its pixels (`channels` bytes each) until they are turned into colours.
// The rows are coloured in runs, each of rows whose pixels lie below the
// indices of every row not coloured before it: the ends of those runs, the
// last being the last row alone (its pixels cover its own indices).
std::vector<int> inPlaceRuns(int height, int channels);

}  // namespace convertimg::detail
