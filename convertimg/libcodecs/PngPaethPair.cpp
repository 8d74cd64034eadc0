#include "convertimg/libcodecs/PngPaethPair.h"

#include "convertimg/libcodecs/PngFilter.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace convertimg::detail {

#if defined(__SSE2__)
namespace {

// Four bytes from `p` widened to 16-bit lanes; for 3-byte pixels the fourth is
// the next pixel's, or the byte after the row, and never stored.
__m128i load4(const std::uint8_t* p) {
    std::int32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}

template <int Bpp>
void store(std::uint8_t* p, __m128i bytes) {
    const std::int32_t v = _mm_cvtsi128_si32(bytes);
    std::memcpy(p, &v, Bpp);
}

__m128i absolute(__m128i x) {
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}

__m128i select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

template <int Bpp>
void pair(const std::uint8_t* top, std::uint8_t* topOut, const std::uint8_t* bottom,
          std::uint8_t* bottomOut, const std::uint8_t* up, std::size_t n) {
    // The top row's first two pixels and the bottom row's first, one by one.
    for (std::size_t i = 0; i < Bpp; ++i) topOut[i] = static_cast<std::uint8_t>(top[i] + up[i]);
    for (std::size_t i = Bpp; i < 2 * Bpp; ++i)
        topOut[i] = static_cast<std::uint8_t>(top[i] + paeth(topOut[i - Bpp], up[i], up[i - Bpp]));
    for (std::size_t i = 0; i < Bpp; ++i)
        bottomOut[i] = static_cast<std::uint8_t>(bottom[i] + topOut[i]);
    // Low half: top pixel k; high half: bottom pixel k - 1. `a` is the last
    // result, `b` the row above (the top row's last result for the bottom
    // row), `c` the previous `b`.
    __m128i a = _mm_unpacklo_epi64(load4(topOut + Bpp), load4(bottomOut));
    __m128i c = _mm_unpacklo_epi64(load4(up + Bpp), load4(topOut));
    const std::size_t pixels = n / Bpp;
    for (std::size_t k = 2; k < pixels; ++k) {
        const __m128i x = _mm_unpacklo_epi64(load4(top + k * Bpp), load4(bottom + (k - 1) * Bpp));
        const __m128i b = _mm_unpacklo_epi64(load4(up + k * Bpp), a);
        const __m128i bc = _mm_sub_epi16(b, c);
        const __m128i ac = _mm_sub_epi16(a, c);
        const __m128i pa = absolute(bc);
        const __m128i pb = absolute(ac);
        const __m128i pc = absolute(_mm_add_epi16(bc, ac));
        const __m128i least = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i nearest =
            select(_mm_cmpeq_epi16(least, pa), a, select(_mm_cmpeq_epi16(least, pb), b, c));
        // Lanes hold bytes: adding them as bytes wraps as the filter does.
        a = _mm_add_epi8(x, nearest);
        c = b;
        const __m128i packed = _mm_packus_epi16(a, a);
        store<Bpp>(topOut + k * Bpp, packed);
        store<Bpp>(bottomOut + (k - 1) * Bpp, _mm_srli_si128(packed, 4));
    }
    for (std::size_t i = n - Bpp; i < n; ++i)
        bottomOut[i] = static_cast<std::uint8_t>(
            bottom[i] + paeth(bottomOut[i - Bpp], topOut[i], topOut[i - Bpp]));
}

}  // namespace

bool paethPairAvailable() {
    return true;
}

void unfilterPaethPair(const std::uint8_t* top, std::uint8_t* topOut, const std::uint8_t* bottom,
                       std::uint8_t* bottomOut, const std::uint8_t* up, std::size_t bytes,
                       int bpp) {
    if (bpp == 3)
        pair<3>(top, topOut, bottom, bottomOut, up, bytes);
    else
        pair<4>(top, topOut, bottom, bottomOut, up, bytes);
}

#else

bool paethPairAvailable() {
    return false;
}

void unfilterPaethPair(const std::uint8_t*, std::uint8_t*, const std::uint8_t*, std::uint8_t*,
                       const std::uint8_t*, std::size_t, int) {}

#endif

}  // namespace convertimg::detail
