#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "convertimg/codecs/palette/NearestColour.h"

namespace convertimg::detail {

// The diffused error x 16 of one pixel, red, green and blue, and a lane left
// at 0: one vector instruction works on the three channels (a third of the
// dithering's time went to doing them one by one). Sixteen sixteenths of an
// error of at most 255 x 14 / 16 fit in 16 bits.
using DiffusedError = std::int16_t __attribute__((vector_size(8)));

// Maps rows of RGBA pixels whose alpha is 0 or 255 (or of RGB pixels, all
// opaque, when `pixelBytes` is 3: an RGB image's rows are then read as they
// are), top row first, to the entries of an RGB palette: see-through pixels to
// `transparent`, the others to the nearest entry that is not see-through, with
// Floyd-Steinberg error diffusion when `dither` is set (without it, runs of one
// entry are kept where the next entry is barely nearer). Only the diffused
// error of the rows at hand and of the next one is kept.
// `cells` are those of the palette (1 to 256 RGB triples), shared with other
// threads' mappers or not, and must outlive the mapper.
class PaletteMapper {
  public:
    PaletteMapper(PaletteCells& cells, std::optional<std::uint8_t> transparent, bool dither,
                  int width, int pixelBytes = 4);

    // Rows dithered at once, at the most: see mapRows.
    static constexpr int kLanes = 4;

    // The next row: `width` pixels in, one index each out.
    void mapRow(const std::uint8_t* rgba, std::uint8_t* indices) { mapRows(&rgba, &indices, 1); }
    // The next `count` rows (1 to kLanes), the same indices as mapRow on each
    // in turn. Dithered, they go across together, each a few pixels behind the
    // one above: the pixels of one step do not wait for each other, where along
    // one row each waits for the error of the last.
    void mapRows(const std::uint8_t* const* rgba, std::uint8_t* const* indices, int count);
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
    void ditheredRows(const std::uint8_t* const* rgba, std::uint8_t* const* indices, int count);
    // Pixel p: its colour plus the error come to it at `error`, to the nearest
    // entry; its own error passed on to `error` + 1 (right) and `below` - 1,
    // `below` and `below` + 1.
    std::uint8_t ditheredPixel(const std::uint8_t* p, DiffusedError* error, DiffusedError* below);

    NearestColour nearest_;
    std::optional<std::uint8_t> transparent_;
    std::size_t pixelBytes_;
    bool holes_;  // pixels may be see-through
    bool dither_;
    std::size_t width_;
    // Diffused error of kLanes + 1 rows, each with one pixel of margin on
    // both sides; `carried_` is that of the next row.
    std::size_t errorRow_;
    std::vector<DiffusedError> errors_;
    int carried_ = 0;
};

}  // namespace convertimg::detail
