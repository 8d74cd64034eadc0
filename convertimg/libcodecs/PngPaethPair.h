#pragma once

#include <cstddef>
#include <cstdint>

namespace convertimg::detail {

// True where unfilterPaethPair runs on this machine (SSE2).
bool paethPairAvailable();

// Undoes the Paeth filter of two rows at once, of `bytes` bytes each and
// `bpp` 3 or 4 bytes a pixel, at least three pixels: the top row from `top`
// to `topOut` (which may lie before `top` in the same buffer, as in
// unfilterPngRows), with `up` the row above it undone; the bottom row from
// `bottom` into `bottomOut`, a buffer of its own. The bottom row runs one
// pixel behind the top one in the other half of each vector: a row alone
// waits at every pixel for the one on its left, and two rows take about the
// time of one.
void unfilterPaethPair(const std::uint8_t* top, std::uint8_t* topOut, const std::uint8_t* bottom,
                       std::uint8_t* bottomOut, const std::uint8_t* up, std::size_t bytes, int bpp);

}  // namespace convertimg::detail
