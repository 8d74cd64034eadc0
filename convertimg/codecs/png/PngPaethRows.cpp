#include "convertimg/codecs/png/PngPaethRows.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace convertimg::detail {

#if defined(__SSE2__)
namespace {

// A pixel's `Bytes` bytes from `p` widened to 16-bit lanes. Four for a
// 3-byte pixel that is not its row's last: that lane is never stored.
template <std::size_t Bytes>
__m128i load(const std::uint8_t* p) {
    std::int32_t v = 0;
    std::memcpy(&v, p, Bytes);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}

__m128i absolute(__m128i x) {
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}

__m128i select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The Paeth predictor of every lane: a if it is nearest to a + b - c, then b,
// then c.
__m128i predicted(__m128i a, __m128i b, __m128i c) {
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i ac = _mm_sub_epi16(a, c);
    const __m128i pa = absolute(bc);
    const __m128i pb = absolute(ac);
    const __m128i pc = absolute(_mm_add_epi16(bc, ac));
    const __m128i bOrC = select(_mm_cmpgt_epi16(pb, pc), c, b);
    return select(_mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc)), bOrC, a);
}

// Two rows a vector, up to two vectors: one vector's chain of pixels waits on
// its own last result, and two such chains keep the vector units busy. A row
// past `Rows` is never there.
template <int Bpp, int Rows>
class PaethRows {
  public:
    PaethRows(const std::uint8_t* const* in, std::uint8_t* const* out, const std::uint8_t* up,
              std::size_t bytes)
        : up_(up), pixels_(static_cast<std::ptrdiff_t>(bytes / Bpp)) {
        for (std::size_t j = 0; j < static_cast<std::size_t>(Rows); ++j) {
            in_[j] = in[j];
            out_[j] = out[j];
        }
    }

    void run() const {
        // Each vector's rows' last results, and the last step's `b`: locals,
        // so that they stay in registers. Before a row's first pixel its
        // lanes stay 0 (no input, and the predictor of zeros is 0), as the
        // left and upper-left neighbours of a first pixel are; after its
        // last they are never read.
        Lanes first{}, second{};
        // Steps where some row has not started or is at or past its last
        // pixel, and those where all go on.
        std::ptrdiff_t k = 0;
        for (; k < std::min<std::ptrdiff_t>(Rows - 1, pixels_); ++k) {
            step<false>(k, first, second);
        }
        for (; k < pixels_ - 1; ++k) {
            step<true>(k, first, second);
        }
        for (; k < pixels_ + Rows - 1; ++k) {
            step<false>(k, first, second);
        }
    }

  private:
    struct Lanes {
        __m128i a;
        __m128i c;
    };

    bool active(int row, std::ptrdiff_t k) const {
        return row < Rows && k - row >= 0 && k - row < pixels_;
    }

    // Where every row goes on, no row is at its last pixel: four bytes can be
    // read, and written.
    template <bool All>
    __m128i input(int row, std::ptrdiff_t k) const {
        if (row >= Rows) {
            return _mm_setzero_si128();
        }
        if (All) {
            return load<4>(in_[static_cast<std::size_t>(row)] + (k - row) * Bpp);
        }
        return active(row, k) ? load<Bpp>(in_[static_cast<std::size_t>(row)] + (k - row) * Bpp)
                              : _mm_setzero_si128();
    }

    // Step k: row j's pixel k - j, from `a` (each row's pixel before), `b`
    // (the row above's pixel k - j: the one above the first row, or the
    // last result of the row above) and `c` (the last step's `b`).
    template <bool All>
    void step(std::ptrdiff_t k, Lanes& first, Lanes& second) const {
        const __m128i above = All           ? load<4>(up_ + k * Bpp)
                              : k < pixels_ ? load<Bpp>(up_ + k * Bpp)
                                            : _mm_setzero_si128();
        const __m128i lowerB = _mm_unpacklo_epi64(_mm_unpackhi_epi64(first.a, first.a), second.a);
        advance<All>(0, k, first, _mm_unpacklo_epi64(above, first.a));
        if constexpr (Rows > 2) {
            advance<All>(2, k, second, lowerB);
        }
    }

    // Rows `row` and `row` + 1 one step on.
    template <bool All>
    void advance(int row, std::ptrdiff_t k, Lanes& lanes, __m128i b) const {
        const __m128i x = _mm_unpacklo_epi64(input<All>(row, k), input<All>(row + 1, k));
        // Lanes hold bytes: adding them as bytes wraps as the filter does.
        const __m128i result = _mm_add_epi8(x, predicted(lanes.a, b, lanes.c));
        lanes.a = result;
        lanes.c = b;
        const __m128i packed = _mm_packus_epi16(result, result);
        store<All>(row, k, _mm_cvtsi128_si32(packed));
        store<All>(row + 1, k, _mm_cvtsi128_si32(_mm_srli_si128(packed, 4)));
    }

    // Where every row goes on, the fourth byte of a 3-byte pixel lands where
    // the next pixel is written at the next step.
    template <bool All>
    void store(int row, std::ptrdiff_t k, std::int32_t bytes) const {
        if (row >= Rows || !(All || active(row, k))) {
            return;
        }
        constexpr auto kBytes = static_cast<std::size_t>(std::max(Bpp, int{All} * 4));
        std::memcpy(out_[static_cast<std::size_t>(row)] + (k - row) * Bpp, &bytes, kBytes);
    }

    std::array<const std::uint8_t*, kPaethRowsAtOnce> in_{};  // beyond Rows unused
    std::array<std::uint8_t*, kPaethRowsAtOnce> out_{};
    const std::uint8_t* up_;
    const std::ptrdiff_t pixels_;
};

template <int Bpp>
void unfilterRowsOf(const std::uint8_t* const* in, std::uint8_t* const* out, const std::uint8_t* up,
                    std::size_t bytes, int rows) {
    switch (rows) {
        case 1:
            PaethRows<Bpp, 1>(in, out, up, bytes).run();
            break;
        case 2:
            PaethRows<Bpp, 2>(in, out, up, bytes).run();
            break;
        case 3:
            PaethRows<Bpp, 3>(in, out, up, bytes).run();
            break;
        default:
            PaethRows<Bpp, 4>(in, out, up, bytes).run();
            break;
    }
}

}  // namespace

bool paethRowsAvailable() {
    return true;
}

void unfilterPaethRows(const std::uint8_t* const* in, std::uint8_t* const* out,
                       const std::uint8_t* up, std::size_t bytes, int bpp, int rows) {
    if (bpp == 3) {
        unfilterRowsOf<3>(in, out, up, bytes, rows);
    } else {
        unfilterRowsOf<4>(in, out, up, bytes, rows);
    }
}

#else

bool paethRowsAvailable() {
    return false;
}

void unfilterPaethRows(const std::uint8_t* const*, std::uint8_t* const*, const std::uint8_t*,
                       std::size_t, int, int) {}

#endif

}  // namespace convertimg::detail
