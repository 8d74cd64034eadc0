#include "convertimg/codecs/palette/PaletteRefine.h"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "convertimg/codecs/palette/NearestColour.h"
#include "convertimg/core/OrderedPieces.h"
#include "convertimg/core/ScratchPool.h"

namespace convertimg::detail {
namespace {

// Sampled rows a band holds: a band of a 100-megapixel image takes about a
// millisecond.
constexpr int kBandSamples = 16;

using Sums = std::array<std::array<std::uint64_t, 4>, 256>;  // r, g, b, pixels

// What a thread sums a band with: its own rows and its own colour search,
// over the cells that every thread of the pass shares.
struct Sampler {
    Sampler(const RgbaRowsFor& rowsFor, PaletteCells& cells) : rows(rowsFor()), nearest(cells) {}
    RgbaRow rows;
    NearestColour nearest;
};

void sumBand(Sampler& sampler, int width, int height, int step, int band, Sums& sums) {
    const int end = std::min(height, (band + 1) * kBandSamples * step);
    for (int y = band * kBandSamples * step; y < end; y += step) {
        const std::uint8_t* row = sampler.rows(y);
        // Columns shift from one sampled row to the next, so that vertical
        // detail is not all missed.
        for (int x = (y / step) % step; x < width; x += step) {
            const std::uint8_t* p = row + 4 * static_cast<std::size_t>(x);
            if (p[3] == 0) {
                continue;
            }
            auto& sum = sums[sampler.nearest(p[0], p[1], p[2])];
            sum[0] += p[0], sum[1] += p[1], sum[2] += p[2], sum[3] += 1;
        }
    }
}

}  // namespace

Status refinePalette(const RgbaRowsFor& rowsFor, int width, int height,
                     std::span<std::uint8_t> palette, const std::array<bool, 256>& seeThrough,
                     int passes, int step, PieceScheduler* pieces) {
    const std::size_t count = palette.size() / 3;
    const int samples = (height + step - 1) / step;
    const auto bands = static_cast<std::size_t>((samples + kBandSamples - 1) / kBandSamples);
    for (int pass = 0; pass < passes; ++pass) {
        Sums total{};
        PaletteCells cells(palette, seeThrough);
        ScratchPool<Sampler> samplers([&] { return std::make_unique<Sampler>(rowsFor, cells); });
        Status summed = makeInOrder<Sums>(
            bands >= 2 ? pieces : nullptr, bands,
            [&](std::size_t k, Sums& sums) -> Status {
                const auto sampler = samplers.take();
                sumBand(*sampler.get(), width, height, step, static_cast<int>(k), sums);
                return Ok{};
            },
            [&](std::size_t, Sums& sums) -> Status {
                for (std::size_t i = 0; i < count; ++i) {
                    for (std::size_t k = 0; k < 4; ++k) {
                        total[i][k] += sums[i][k];
                    }
                }
                return Ok{};
            });
        if (!summed) {
            return summed;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const auto& sum = total[i];
            if (seeThrough[i] || sum[3] == 0) {
                continue;
            }
            for (std::size_t k = 0; k < 3; ++k) {
                palette[3 * i + k] = static_cast<std::uint8_t>((sum[k] + sum[3] / 2) / sum[3]);
            }
        }
    }
    return Ok{};
}

}  // namespace convertimg::detail
