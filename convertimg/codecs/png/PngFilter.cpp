/*
 * Tries the PNG filters on one row and keeps the cheapest. The row's bytes per pixel pick a
 * template instance, which writes every usable candidate into its own quarter of the scratch
 * buffer, scores each by the sum of its signed magnitudes, and copies the winner behind its type
 * byte. Nothing is kept between calls, so rows can be filtered in any order as long as the caller
 * passes the unfiltered row above.
 */
#include "convertimg/codecs/png/PngFilter.h"

#include <cstdlib>
#include <cstring>

namespace convertimg::detail {
namespace {

// Sum of |signed byte|, the usual cost estimate of a filtered row.
inline std::uint64_t cost(const std::uint8_t* p, std::size_t n) {
    // A byte counts by its distance from zero modulo 256: 0xFF costs 1, 0x80 costs 128.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The byte is a signed residual here, on purpose.
        const int v = static_cast<std::int8_t>(p[i]);  // NOLINT(bugprone-signed-char-misuse)
        sum += static_cast<std::uint64_t>(v < 0 ? -v : v);
    }
    return sum;
}

// Each filter as its own loop with `bpp` fixed, so that the compiler vectorises it.
template <int Bpp>
void filterAll(const std::uint8_t* row, const std::uint8_t* up, std::size_t n, std::uint8_t* sub,
               std::uint8_t* upOut, std::uint8_t* avg, std::uint8_t* pae) {
    // The first pixel has no left neighbour, so left and upper-left count as 0: Average halves the
    // upper byte alone and Paeth predicts exactly that byte.
    for (std::size_t i = 0; i < Bpp && i < n; ++i) {
        sub[i] = row[i];
        upOut[i] = static_cast<std::uint8_t>(row[i] - up[i]);
        avg[i] = static_cast<std::uint8_t>(row[i] - (up[i] >> 1));
        pae[i] = static_cast<std::uint8_t>(row[i] - up[i]);
    }
    for (std::size_t i = Bpp; i < n; ++i) {
        sub[i] = static_cast<std::uint8_t>(row[i] - row[i - Bpp]);
    }
    for (std::size_t i = Bpp; i < n; ++i) {
        upOut[i] = static_cast<std::uint8_t>(row[i] - up[i]);
    }
    for (std::size_t i = Bpp; i < n; ++i) {
        // The sum is taken as int, so 200 + 100 gives 150; a sum wrapped to a byte would give 22.
        avg[i] = static_cast<std::uint8_t>(row[i] - ((row[i - Bpp] + up[i]) >> 1));
    }
    for (std::size_t i = Bpp; i < n; ++i) {
        pae[i] = static_cast<std::uint8_t>(row[i] - paeth(row[i - Bpp], up[i], up[i - Bpp]));
    }
}

template <int Bpp>
void filterFirst(const std::uint8_t* row, std::size_t n, std::uint8_t* sub, std::uint8_t* avg) {
    // With no row above, Up is None and Paeth is Sub.
    for (std::size_t i = 0; i < Bpp && i < n; ++i) {
        sub[i] = avg[i] = row[i];
    }
    for (std::size_t i = Bpp; i < n; ++i) {
        sub[i] = static_cast<std::uint8_t>(row[i] - row[i - Bpp]);
    }
    for (std::size_t i = Bpp; i < n; ++i) {
        avg[i] = static_cast<std::uint8_t>(row[i] - (row[i - Bpp] >> 1));
    }
}

template <int Bpp>
PngFilter filterRow(const std::uint8_t* row, const std::uint8_t* previous, std::size_t n,
                    std::uint8_t* out, std::uint8_t* scratch) {
    std::uint8_t* sub = scratch;
    std::uint8_t* up = scratch + n;
    std::uint8_t* avg = scratch + 2 * n;
    std::uint8_t* pae = scratch + 3 * n;
    // Indexed by filter type number, since the winning index is written out as the type byte.
    const std::uint8_t* candidates[5] = {row, sub, up, avg, pae};
    bool tried[5] = {true, true, true, true, true};
    if (previous) {
        filterAll<Bpp>(row, previous, n, sub, up, avg, pae);
    } else {
        filterFirst<Bpp>(row, n, sub, avg);
        // Their scratch quarters were not written for a first row, so they must not be scored.
        tried[2] = tried[4] = false;
    }
    int best = 0;
    std::uint64_t bestCost = cost(row, n);
    for (int f = 1; f < 5; ++f) {
        if (!tried[f]) {
            continue;
        }
        const std::uint64_t c = cost(candidates[f], n);
        // Strictly less: on a tie the lower filter number stays, so an all-zero row remains None.
        if (c < bestCost) {
            bestCost = c, best = f;
        }
    }
    out[0] = static_cast<std::uint8_t>(best);
    std::memcpy(out + 1, candidates[best], n);
    return static_cast<PngFilter>(best);
}

}  // namespace

PngFilter filterPngRow(const std::uint8_t* row, const std::uint8_t* previous, std::size_t bytes,
                       int bpp, std::uint8_t* out, std::uint8_t* scratch) {
    switch (bpp) {
        case 1:
            return filterRow<1>(row, previous, bytes, out, scratch);
        case 2:
            return filterRow<2>(row, previous, bytes, out, scratch);
        case 3:
            return filterRow<3>(row, previous, bytes, out, scratch);
        default:
            return filterRow<4>(row, previous, bytes, out, scratch);
    }
}

}  // namespace convertimg::detail
