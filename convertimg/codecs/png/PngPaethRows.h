#pragma once

#include <cstddef>
#include <cstdint>

namespace convertimg::detail {

// Rows unfilterPaethRows undoes at once, at the most.
constexpr int kPaethRowsAtOnce = 4;
// False where it does not run on this machine (no SSE2).
bool paethRowsAvailable();

// Undoes the Paeth filter of `rows` rows (1 to kPaethRowsAtOnce) one below the other, of
// `bytes` bytes each and `bpp` 3 or 4 bytes a pixel: row j from `in[j]` to
// `out[j]`, with `up` the row above the first undone. `out[0]` may lie before
// `in[0]` in the same buffer, as in unfilterPngRows; every other `out[j]` is
// a buffer of its own. Each row runs one pixel behind the row above it, in the
// next half of a vector: a row alone waits at every pixel for the one on its
// left, and four rows side by side take about the time of one.
void unfilterPaethRows(const std::uint8_t* const* in, std::uint8_t* const* out,
                       const std::uint8_t* up, std::size_t bytes, int bpp, int rows);

}  // namespace convertimg::detail
