#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace convertimg::detail {

// Maps RGBA pixels whose alpha is 0 or 255 to the entries of an RGB palette:
// see-through pixels to `transparent`, the others to the nearest entry that is
// not see-through, with Floyd-Steinberg error diffusion when `dither` is set.
// `palette` holds RGB triples (1 to 256 of them), `seeThrough` marks the
// entries never picked for an opaque pixel; `indices` gets one byte per pixel.
void mapToPalette(std::span<const std::uint8_t> rgba, int width, int height,
                  std::span<const std::uint8_t> palette, std::optional<std::uint8_t> transparent,
                  const std::array<bool, 256>& seeThrough, bool dither, std::uint8_t* indices);

// The same, with the rows handed over one at a time (RGBA, alpha 0 or 255),
// so that no RGBA copy of the whole image is needed. A row stays valid until
// the next call.
using RgbaRow = std::function<const std::uint8_t*(int y)>;
void mapToPalette(const RgbaRow& rows, int width, int height, std::span<const std::uint8_t> palette,
                  std::optional<std::uint8_t> transparent, const std::array<bool, 256>& seeThrough,
                  bool dither, std::uint8_t* indices);

}  // namespace convertimg::detail
