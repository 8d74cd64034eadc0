// Our own mapping to the palette: libimagequant's own remap took 2.6 s for an
// 11-megapixel photograph with dithering (and kept a float copy of the image);
// a nearest-colour cache and integer error diffusion do it in a fraction.
#include "PaletteMap.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace convertimg::detail {
namespace {

// Nearest entries are looked up per cell of 4 x 4 x 4 colours, found for the
// cell's centre: the colour error this adds (at most 2 per channel) is well
// under the palette's own.
constexpr int kCellBits = 6;
constexpr int kCellShift = 8 - kCellBits;
constexpr std::uint16_t kUnknown = 0xFFFF;
// Sixteenths of each pixel's error passed on. The whole error (16) left an
// 11-megapixel photograph 1 dB under GraphicsMagick's dithered GIF (31.2 dB
// against 32.2); 14 gives 34.4 dB and still spreads the error into fine grain
// (a dither share of 0.33 where nearest mapping leaves 0.7 and more).
constexpr int kCarried = 14;

class NearestColour {
  public:
    NearestColour(std::span<const std::uint8_t> palette, const std::array<bool, 256>& seeThrough)
        : palette_(palette),
          seeThrough_(seeThrough),
          cache_(std::size_t{1} << (3 * kCellBits), kUnknown) {}

    std::uint8_t operator()(int r, int g, int b) {
        const std::size_t cell = static_cast<std::size_t>(r >> kCellShift) << (2 * kCellBits) |
                                 static_cast<std::size_t>(g >> kCellShift) << kCellBits |
                                 static_cast<std::size_t>(b >> kCellShift);
        std::uint16_t& entry = cache_[cell];
        if (entry == kUnknown) entry = search(centre(r), centre(g), centre(b));
        return static_cast<std::uint8_t>(entry);
    }
    const std::uint8_t* colour(std::uint8_t index) const { return palette_.data() + 3 * index; }

  private:
    static int centre(int v) { return (v >> kCellShift << kCellShift) + (1 << kCellShift) / 2; }

    std::uint16_t search(int r, int g, int b) const {
        int best = 0;
        int bestDistance = std::numeric_limits<int>::max();
        const int count = static_cast<int>(palette_.size() / 3);
        for (int i = 0; i < count; ++i) {
            if (seeThrough_[static_cast<std::size_t>(i)]) continue;
            const std::uint8_t* c = palette_.data() + 3 * i;
            const int dr = r - c[0], dg = g - c[1], db = b - c[2];
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) bestDistance = d, best = i;
        }
        return static_cast<std::uint16_t>(best);
    }

    std::span<const std::uint8_t> palette_;
    const std::array<bool, 256>& seeThrough_;
    std::vector<std::uint16_t> cache_;
};

inline int clampByte(int v) {
    return std::clamp(v, 0, 255);
}

}  // namespace

void mapToPalette(std::span<const std::uint8_t> rgba, int width, int height,
                  std::span<const std::uint8_t> palette, std::optional<std::uint8_t> transparent,
                  const std::array<bool, 256>& seeThrough, bool dither, std::uint8_t* indices) {
    const auto rowBytes = 4 * static_cast<std::size_t>(width);
    mapToPalette([&](int y) { return rgba.data() + rowBytes * static_cast<std::size_t>(y); }, width,
                 height, palette, transparent, seeThrough, dither, indices);
}

void mapToPalette(const RgbaRow& rows, int width, int height, std::span<const std::uint8_t> palette,
                  std::optional<std::uint8_t> transparent, const std::array<bool, 256>& seeThrough,
                  bool dither, std::uint8_t* indices) {
    NearestColour nearest(palette, seeThrough);
    const auto w = static_cast<std::size_t>(width);
    // Diffused error x 16, per channel, for this row and the next, with one
    // pixel of margin on each side.
    std::vector<int> thisRow(dither ? 3 * (w + 2) : 0), nextRow(thisRow.size());
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        const std::uint8_t* p = rows(static_cast<int>(y));
        std::uint8_t* out = indices + w * y;
        if (!dither) {
            for (std::size_t x = 0; x < w; ++x, p += 4)
                out[x] = p[3] == 0 && transparent ? *transparent : nearest(p[0], p[1], p[2]);
            continue;
        }
        std::swap(thisRow, nextRow);
        std::fill(nextRow.begin(), nextRow.end(), 0);
        for (std::size_t x = 0; x < w; ++x, p += 4) {
            if (p[3] == 0 && transparent) {
                out[x] = *transparent;  // no error is carried across holes
                continue;
            }
            int* e = thisRow.data() + 3 * (x + 1);
            const int r = clampByte(p[0] + e[0] / 16);
            const int g = clampByte(p[1] + e[1] / 16);
            const int b = clampByte(p[2] + e[2] / 16);
            const std::uint8_t index = nearest(r, g, b);
            out[x] = index;
            const std::uint8_t* c = nearest.colour(index);
            const int error[3] = {(r - c[0]) * kCarried / 16, (g - c[1]) * kCarried / 16,
                                  (b - c[2]) * kCarried / 16};
            int* below = nextRow.data() + 3 * (x + 1);
            for (int k = 0; k < 3; ++k) {
                e[3 + k] += error[k] * 7;
                below[k - 3] += error[k] * 3;
                below[k] += error[k] * 5;
                below[k + 3] += error[k];
            }
        }
    }
}

}  // namespace convertimg::detail
