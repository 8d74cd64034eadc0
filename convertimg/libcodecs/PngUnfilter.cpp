#include "convertimg/libcodecs/PngUnfilter.h"

#include "convertimg/libcodecs/PngFilter.h"
#include "convertimg/libcodecs/PngPaethPair.h"

#include <cstring>

namespace convertimg::detail {
namespace {

// One row from `in` (its filtered bytes) to `out`, with `up` the row above
// already undone (null for the first row). `out` may lie before `in` in the
// same buffer: each byte is read before anything at or after it is written.
template <int Bpp>
bool unfilterRow(int type, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* up,
                 std::size_t n) {
    switch (type) {
        case 0:
            for (std::size_t i = 0; i < n; ++i) out[i] = in[i];
            return true;
        case 1:
            // The first pixel has no left neighbour, which counts as 0. Sums wrap at 256: 200 +
            // 100 gives 44.
            for (std::size_t i = 0; i < n; ++i)
                out[i] = static_cast<std::uint8_t>(in[i] + (i >= Bpp ? out[i - Bpp] : 0));
            return true;
        case 2:
            // A missing row above counts as zeros, so nothing is added.
            if (!up) return unfilterRow<Bpp>(0, in, out, up, n);
            for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(in[i] + up[i]);
            return true;
        case 3:
            for (std::size_t i = 0; i < n; ++i) {
                const int a = i >= Bpp ? out[i - Bpp] : 0;
                const int b = up ? up[i] : 0;
                // The sum is an `int`, so its carry survives the halving: (200 + 101) >> 1 is 150.
                out[i] = static_cast<std::uint8_t>(in[i] + ((a + b) >> 1));
            }
            return true;
        case 4:
            // With zeros above, the Paeth predictor is the left byte, which is filter 1.
            if (!up) return unfilterRow<Bpp>(1, in, out, up, n);
            // Without left neighbours the predictor is the byte above.
            for (std::size_t i = 0; i < Bpp && i < n; ++i)
                out[i] = static_cast<std::uint8_t>(in[i] + up[i]);
            for (std::size_t i = Bpp; i < n; ++i)
                out[i] = static_cast<std::uint8_t>(in[i] + paeth(out[i - Bpp], up[i], up[i - Bpp]));
            return true;
        default:
            return false;
    }
}

constexpr int kPaeth = 4;

template <int Bpp>
int unfilterAll(std::uint8_t* data, std::size_t rowBytes, int first, int rows,
                std::uint8_t* spareRow) {
    const std::uint8_t* up =
        first > 0 ? data + rowBytes * static_cast<std::size_t>(first - 1) : nullptr;
    const bool pairs =
        (Bpp == 3 || Bpp == 4) && spareRow && rowBytes >= 3 * Bpp && paethPairAvailable();
    for (int y = first; y < first + rows; ++y) {
        const std::uint8_t* in = data + (rowBytes + 1) * static_cast<std::size_t>(y);
        std::uint8_t* out = data + rowBytes * static_cast<std::size_t>(y);
        if (pairs && up && y + 1 < first + rows && in[0] == kPaeth && in[rowBytes + 1] == kPaeth) {
            // The lower row's result would land on the upper row's filtered
            // bytes not yet read: it waits in the spare row.
            unfilterPaethPair(in + 1, out, in + rowBytes + 2, spareRow, up, rowBytes, Bpp);
            std::memcpy(out + rowBytes, spareRow, rowBytes);
            up = out + rowBytes;
            ++y;
            continue;
        }
        if (!unfilterRow<Bpp>(in[0], in + 1, out, up, rowBytes)) return y - first;
        up = out;
    }
    return rows;
}

}  // namespace

int unfilterPngRows(std::uint8_t* data, std::size_t rowBytes, int first, int rows, int bpp,
                    std::uint8_t* spareRow) {
    switch (bpp) {
        case 1:
            return unfilterAll<1>(data, rowBytes, first, rows, spareRow);
        case 2:
            return unfilterAll<2>(data, rowBytes, first, rows, spareRow);
        case 3:
            return unfilterAll<3>(data, rowBytes, first, rows, spareRow);
        default:
            return unfilterAll<4>(data, rowBytes, first, rows, spareRow);
    }
}

}  // namespace convertimg::detail
