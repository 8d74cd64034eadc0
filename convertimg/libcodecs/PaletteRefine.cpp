/*
 * Each pass sums the sampled pixels under the palette entry nearest to them, then overwrites the
 * entries with the rounded means, so the next pass assigns pixels against the moved palette.
 */
#include "convertimg/libcodecs/PaletteRefine.h"

#include "convertimg/libcodecs/NearestColour.h"

#include <cstddef>

namespace convertimg::detail {

void refinePalette(const RgbaRow& rows, int width, int height, std::span<std::uint8_t> palette,
                   const std::array<bool, 256>& seeThrough, int passes, int step) {
    const std::size_t count = palette.size() / 3;
    for (int pass = 0; pass < passes; ++pass) {
        std::array<std::array<std::uint64_t, 4>, 256> sums{};  // r, g, b, pixels
        {
            // Built anew for each pass: it remembers answers and packed colours that go stale once
            // the palette is written below.
            NearestColour nearest(palette, seeThrough);
            for (int y = 0; y < height; y += step) {
                const std::uint8_t* row = rows(y);
                // Columns shift from one sampled row to the next, so that
                // vertical detail is not all missed.
                for (int x = (y / step) % step; x < width; x += step) {
                    // With step 2, sampled rows 0, 2 and 4 start at columns 0, 1 and 0.
                    const std::uint8_t* p = row + 4 * static_cast<std::size_t>(x);
                    if (p[3] == 0) continue;
                    auto& sum = sums[nearest(p[0], p[1], p[2])];
                    sum[0] += p[0], sum[1] += p[1], sum[2] += p[2], sum[3] += 1;
                }
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            const auto& sum = sums[i];
            // An entry without pixels has no mean, and its count of 0 would be a divisor.
            if (seeThrough[i] || sum[3] == 0) continue;
            for (std::size_t k = 0; k < 3; ++k) {
                // Adding half the count rounds to nearest: a sum of 11 over 4 pixels gives 13 / 4
                // = 3, not 2.
                palette[3 * i + k] = static_cast<std::uint8_t>((sum[k] + sum[3] / 2) / sum[3]);
            }
        }
    }
}

}  // namespace convertimg::detail
