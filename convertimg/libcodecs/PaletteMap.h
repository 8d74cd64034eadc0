#pragma once

#include "convertimg/libcodecs/NearestColour.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace convertimg::detail {

// Maps rows of RGBA pixels whose alpha is 0 or 255, top row first, to the
// entries of an RGB palette: see-through pixels to `transparent`, the others to
// the nearest entry that is not see-through, with Floyd-Steinberg error
// diffusion when `dither` is set (without it, runs of one entry are kept where
// the next entry is barely nearer). Only two rows of diffused error are kept.
// `palette` holds RGB triples (1 to 256 of them) and must outlive the mapper.
class PaletteMapper {
  public:
    PaletteMapper(std::span<const std::uint8_t> palette, std::optional<std::uint8_t> transparent,
                  const std::array<bool, 256>& seeThrough, bool dither, int width);

    // The next row: `width` pixels in, one index each out.
    void mapRow(const std::uint8_t* rgba, std::uint8_t* indices);
    // The next row starts afresh, with no error carried from above.
    void restart();
    // Any row, without dither: such rows do not depend on each other.
    void mapRowAlone(const std::uint8_t* rgba, std::uint8_t* indices) { nearestRow(rgba, indices); }

  private:
    void nearestRow(const std::uint8_t* rgba, std::uint8_t* indices);
    int distance(const std::uint8_t* rgb, std::uint8_t index) const {
        const std::uint8_t* c = nearest_.colour(index);
        const int dr = rgb[0] - c[0], dg = rgb[1] - c[1], db = rgb[2] - c[2];
        return dr * dr + dg * dg + db * db;
    }
    void ditheredRow(const std::uint8_t* rgba, std::uint8_t* indices);

    NearestColour nearest_;
    std::optional<std::uint8_t> transparent_;
    bool dither_;
    std::size_t width_;
    // Diffused error x 16, per channel, for this row and the next, with one
    // pixel of margin on each side.
    std::vector<int> thisRow_, nextRow_;
};

}  // namespace convertimg::detail
