#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "convertimg/core/Error.h"
#include "convertimg/core/PieceScheduler.h"

namespace convertimg::detail {

// Row y of an image as RGBA with alpha 0 or 255; valid until the next call.
using RgbaRow = std::function<const std::uint8_t*(int y)>;
// A reader of rows of its own for each thread that samples a band.
using RgbaRowsFor = std::function<RgbaRow()>;

// Moves each entry of an RGB palette that is not see-through to the mean of
// the opaque pixels nearest to it (Lloyd's step of k-means), `passes` times,
// over every `step`-th pixel of every `step`-th row. Entries no sampled pixel
// is nearest to stay where they are. Bands of rows are summed by `pieces`'
// workers when given; the sums are whole numbers, so the palette is the same
// as on one thread. A stop, or memory running out, ends it with that error.
Status refinePalette(const RgbaRowsFor& rowsFor, int width, int height,
                     std::span<std::uint8_t> palette, const std::array<bool, 256>& seeThrough,
                     int passes, int step, PieceScheduler* pieces = nullptr);

}  // namespace convertimg::detail
