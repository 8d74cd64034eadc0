// Our own mapping to the palette: libimagequant's remap was many times slower
// and kept a float copy of the image (bench/results.md).
#include "convertimg/libcodecs/PaletteMap.h"

#include <algorithm>

namespace convertimg::detail {
namespace {

// Sixteenths of each pixel's error passed on: the whole error cost 3 dB
// (bench/results.md), and 14 still gives a fine grain.
constexpr int kCarried = 14;

// Without dither a pixel keeps its left neighbour's entry when that is at most
// this much (squared distance) farther than the nearest: JPEG noise no longer
// flips pixels between two close entries, and LZW finds longer strings.
constexpr int kRunSlack = 3;

inline int clampByte(int v) {
    return std::clamp(v, 0, 255);
}

}  // namespace

PaletteMapper::PaletteMapper(std::span<const std::uint8_t> palette,
                             std::optional<std::uint8_t> transparent,
                             const std::array<bool, 256>& seeThrough, bool dither, int width)
    : nearest_(palette, seeThrough),
      transparent_(transparent),
      dither_(dither),
      width_(static_cast<std::size_t>(width)),
      thisRow_(dither ? 3 * (width_ + 2) : 0),
      nextRow_(thisRow_.size()) {}

void PaletteMapper::mapRow(const std::uint8_t* rgba, std::uint8_t* indices) {
    if (dither_) {
        ditheredRow(rgba, indices);
    } else {
        nearestRow(rgba, indices);
    }
}

void PaletteMapper::restart() {
    std::fill(nextRow_.begin(), nextRow_.end(), 0);
}

void PaletteMapper::nearestRow(const std::uint8_t* p, std::uint8_t* out) {
    std::uint32_t last = 0xFFFFFFFF;  // neighbours often share a colour
    std::uint8_t lastIndex = 0;
    int previous = -1;  // none after a hole
    for (std::size_t x = 0; x < width_; ++x, p += 4) {
        if (p[3] == 0 && transparent_) {
            out[x] = *transparent_;
            previous = -1;
            continue;
        }
        const std::uint32_t key = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        if (key != last) last = key, lastIndex = nearest_(p[0], p[1], p[2]);
        std::uint8_t index = lastIndex;
        if (previous >= 0 && previous != index &&
            distance(p, static_cast<std::uint8_t>(previous)) <= distance(p, index) + kRunSlack) {
            index = static_cast<std::uint8_t>(previous);
        }
        out[x] = index;
        previous = index;
    }
}

void PaletteMapper::ditheredRow(const std::uint8_t* p, std::uint8_t* out) {
    std::swap(thisRow_, nextRow_);
    std::fill(nextRow_.begin(), nextRow_.end(), 0);
    for (std::size_t x = 0; x < width_; ++x, p += 4) {
        if (p[3] == 0 && transparent_) {
            out[x] = *transparent_;  // no error is carried across holes
            continue;
        }
        int* e = thisRow_.data() + 3 * (x + 1);
        const int r = clampByte(p[0] + e[0] / 16);
        const int g = clampByte(p[1] + e[1] / 16);
        const int b = clampByte(p[2] + e[2] / 16);
        const std::uint8_t index = nearest_(r, g, b);
        out[x] = index;
        const std::uint8_t* c = nearest_.colour(index);
        const int error[3] = {(r - c[0]) * kCarried / 16, (g - c[1]) * kCarried / 16,
                              (b - c[2]) * kCarried / 16};
        int* below = nextRow_.data() + 3 * (x + 1);
        for (int k = 0; k < 3; ++k) {
            e[3 + k] += error[k] * 7;
            below[k - 3] += error[k] * 3;
            below[k] += error[k] * 5;
            below[k + 3] += error[k];
        }
    }
}

}  // namespace convertimg::detail
