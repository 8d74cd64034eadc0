#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace convertimg::detail {

// The Paeth predictor of a byte from its left (a), upper (b) and upper-left (c)
// neighbours: the one nearest to a + b - c, ties going to a, then b. Written
// without branches: on a photograph the choice is close to random, and
// mispredicted branches made unfiltering half as slow again.
inline std::uint8_t paeth(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int bOrC = pb <= pc ? b : c;
    return static_cast<std::uint8_t>((pa <= pb) & (pa <= pc) ? a : bOrC);
}

// PNG row filter types (None, Sub, Up, Average, Paeth).
enum class PngFilter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Filters one row of `bytes` bytes with `bpp` bytes per pixel (1 to 4) against
// the row above (`previous`, nullptr for the first row), choosing the filter
// whose output has the smallest sum of absolute values as signed bytes. Writes
// the filter type byte and then the filtered bytes to `out` (bytes + 1 long);
// `scratch` holds 4 x bytes. Returns the filter chosen.
PngFilter filterPngRow(const std::uint8_t* row, const std::uint8_t* previous, std::size_t bytes,
                       int bpp, std::uint8_t* out, std::uint8_t* scratch);

}  // namespace convertimg::detail
