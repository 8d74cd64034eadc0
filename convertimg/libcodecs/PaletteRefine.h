#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace convertimg::detail {

// Row y of an image as RGBA with alpha 0 or 255; valid until the next call.
using RgbaRow = std::function<const std::uint8_t*(int y)>;

// Moves each entry of an RGB palette that is not see-through to the mean of
// the opaque pixels nearest to it (Lloyd's step of k-means), `passes` times,
// over every `step`-th pixel of every `step`-th row. Entries no sampled pixel
// is nearest to stay where they are.
void refinePalette(const RgbaRow& rows, int width, int height, std::span<std::uint8_t> palette,
                   const std::array<bool, 256>& seeThrough, int passes, int step);

}  // namespace convertimg::detail
