/*
 * Undoes PNG row filters in place, moving each row towards the front of the buffer as its filter
 * type byte drops out. unfilterPngRows picks the code for the pixel size, and unfilterAll walks
 * the rows from top to bottom, passing each finished row on as the `up` of the next. Runs of Paeth
 * rows may go to unfilterPaethRows together; other rows go through unfilterRow one by one.
 */
#include "convertimg/codecs/png/PngUnfilter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "convertimg/codecs/png/PngFilter.h"
#include "convertimg/codecs/png/PngPaethRows.h"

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
            // A forward byte loop, since `in` and `out` may overlap, which memcpy does not allow.
            for (std::size_t i = 0; i < n; ++i) {
                out[i] = in[i];
            }
            return true;
        case 1:
            for (std::size_t i = 0; i < n; ++i) {
                // The left neighbour is the byte one pixel back, already undone, and 0 in the
                // first pixel. Sums wrap at 256: 250 + 10 gives 4.
                out[i] = static_cast<std::uint8_t>(in[i] + (i >= Bpp ? out[i - Bpp] : 0));
            }
            return true;
        case 2:
            if (!up) {
                // A missing row above counts as zeros, so nothing is added.
                return unfilterRow<Bpp>(0, in, out, up, n);
            }
            for (std::size_t i = 0; i < n; ++i) {
                out[i] = static_cast<std::uint8_t>(in[i] + up[i]);
            }
            return true;
        case 3:
            for (std::size_t i = 0; i < n; ++i) {
                // Summed as int, so that 200 + 100 halves to 150 instead of wrapping first.
                const int a = i >= Bpp ? out[i - Bpp] : 0;
                const int b = up ? up[i] : 0;
                out[i] = static_cast<std::uint8_t>(in[i] + ((a + b) >> 1));
            }
            return true;
        case 4:
            if (!up) {
                // With b and c both 0 the Paeth predictor is always a, which is the Sub filter.
                return unfilterRow<Bpp>(1, in, out, up, n);
            }
            // In the first pixel a and c are 0, so the predictor is b.
            for (std::size_t i = 0; i < Bpp && i < n; ++i) {
                out[i] = static_cast<std::uint8_t>(in[i] + up[i]);
            }
            for (std::size_t i = Bpp; i < n; ++i) {
                out[i] = static_cast<std::uint8_t>(in[i] + paeth(out[i - Bpp], up[i], up[i - Bpp]));
            }
            return true;
        default:
            return false;
    }
}

constexpr int kPaeth = 4;

// How many of the next `most` rows, from `in` on, are Paeth filtered.
int paethRun(const std::uint8_t* in, std::size_t rowBytes, int most) {
    int count = 0;
    while (count < most && in[(rowBytes + 1) * static_cast<std::size_t>(count)] == kPaeth) {
        ++count;
    }
    return count;
}

template <int Bpp>
int unfilterAll(std::uint8_t* data, std::size_t rowBytes, int first, int rows,
                std::uint8_t* spareRows) {
    // Null only for row 0. That row never joins a vector run, which reads `up` without a check.
    const std::uint8_t* up =
        first > 0 ? data + rowBytes * static_cast<std::size_t>(first - 1) : nullptr;
    const bool vectors = (Bpp == 3 || Bpp == 4) && spareRows && paethRowsAvailable();
    for (int y = first; y < first + rows; ++y) {
        // Filtered rows are rowBytes + 1 apart, finished ones rowBytes: with 12 bytes a row, row 2
        // is read from 26 and written to 24.
        const std::uint8_t* in = data + (rowBytes + 1) * static_cast<std::size_t>(y);
        std::uint8_t* out = data + rowBytes * static_cast<std::size_t>(y);
        const int together =
            vectors && up ? paethRun(in, rowBytes, std::min(kPaethRowsAtOnce, first + rows - y))
                          : 0;
        if (together > 0) {
            // Each lower row's result would land on filtered bytes of the rows
            // above not yet read: they wait in the spare rows.
            std::array<const std::uint8_t*, kPaethRowsAtOnce> ins{};
            std::array<std::uint8_t*, kPaethRowsAtOnce> outs{};
            for (int j = 0; j < together; ++j) {
                const auto row = static_cast<std::size_t>(j);
                ins[row] = in + (rowBytes + 1) * row + 1;
                // The first row can go straight to its place, as it lands before its own input.
                outs[row] = j == 0 ? out : spareRows + rowBytes * (row - 1);
            }
            unfilterPaethRows(ins.data(), outs.data(), up, rowBytes, Bpp, together);
            // By now all input of the run has been read, so the spare rows can be copied over it.
            // They end before the next row's filter type byte.
            for (int j = 1; j < together; ++j) {
                std::memcpy(out + rowBytes * static_cast<std::size_t>(j),
                            outs[static_cast<std::size_t>(j)], rowBytes);
            }
            up = out + rowBytes * static_cast<std::size_t>(together - 1);
            // The loop's own ++y adds the last one: a run of 4 from row 5 goes on at row 9.
            y += together - 1;
            continue;
        }
        if (!unfilterRow<Bpp>(in[0], in + 1, out, up, rowBytes)) {
            // Counted from `first`, without the failed row: an unknown type at row 40 with `first`
            // 32 returns 8.
            return y - first;
        }
        up = out;
    }
    return rows;
}

}  // namespace

int unfilterPngRows(std::uint8_t* data, std::size_t rowBytes, int first, int rows, int bpp,
                    std::uint8_t* spareRows) {
    switch (bpp) {
        case 1:
            return unfilterAll<1>(data, rowBytes, first, rows, spareRows);
        case 2:
            return unfilterAll<2>(data, rowBytes, first, rows, spareRows);
        case 3:
            return unfilterAll<3>(data, rowBytes, first, rows, spareRows);
        default:
            return unfilterAll<4>(data, rowBytes, first, rows, spareRows);
    }
}

}  // namespace convertimg::detail
