// Our own mapping to the palette: libimagequant's remap was many times slower
// and kept a float copy of the image (bench/results.md).
#include "convertimg/codecs/palette/PaletteMap.h"

#include <algorithm>
#include <array>

namespace convertimg::detail {
namespace {

// Sixteenths of each pixel's error passed on: the whole error cost 3 dB
// (bench/results.md), and 14 still gives a fine grain.
constexpr int kCarried = 14;

// Without dither a pixel keeps its left neighbour's entry when that is at most
// this much (squared distance) farther than the nearest: JPEG noise no longer
// flips pixels between two close entries, and LZW finds longer strings.
constexpr int kRunSlack = 3;

// t / 16, rounded toward zero as integer division is.
inline DiffusedError sixteenths(DiffusedError t) {
    return (t + ((t >> 15) & 15)) >> 4;
}

}  // namespace

PaletteMapper::PaletteMapper(PaletteCells& cells, std::optional<std::uint8_t> transparent,
                             bool dither, int width, int pixelBytes)
    : nearest_(cells),
      transparent_(transparent),
      pixelBytes_(static_cast<std::size_t>(pixelBytes)),
      holes_(transparent && pixelBytes == 4),
      dither_(dither),
      width_(static_cast<std::size_t>(width)),
      errorRow_(width_ + 2),
      errors_(dither ? errorRow_ * (kLanes + 1) : 0) {}

void PaletteMapper::mapRows(const std::uint8_t* const* rgba, std::uint8_t* const* indices,
                            int count) {
    if (dither_) {
        ditheredRows(rgba, indices, count);
    } else {
        for (int j = 0; j < count; ++j) {
            nearestRow(rgba[j], indices[j]);
        }
    }
}

void PaletteMapper::restart() {
    std::fill_n(errors_.begin() + static_cast<std::ptrdiff_t>(errorRow_) * carried_, errorRow_,
                DiffusedError{});
}

void PaletteMapper::nearestRow(const std::uint8_t* p, std::uint8_t* out) {
    std::uint32_t last = 0xFFFFFFFF;  // neighbours often share a colour
    std::uint8_t lastIndex = 0;
    int previous = -1;  // none after a hole
    for (std::size_t x = 0; x < width_; ++x, p += pixelBytes_) {
        if (holes_ && p[3] == 0) {
            out[x] = *transparent_;
            previous = -1;
            continue;
        }
        const std::uint32_t key = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        if (key != last) {
            last = key, lastIndex = nearest_(p[0], p[1], p[2]);
        }
        std::uint8_t index = lastIndex;
        if (previous >= 0 && previous != index &&
            distance(p, static_cast<std::uint8_t>(previous)) <= distance(p, index) + kRunSlack) {
            index = static_cast<std::uint8_t>(previous);
        }
        out[x] = index;
        previous = index;
    }
}

inline std::uint8_t PaletteMapper::ditheredPixel(const std::uint8_t* p, DiffusedError* e,
                                                 DiffusedError* below) {
    const DiffusedError pixel = {p[0], p[1], p[2], 0};
    DiffusedError v = pixel + sixteenths(e[0]);
    v = v < 0 ? 0 : v;
    v = v > 255 ? 255 : v;
    const std::uint8_t index = nearest_(v[0], v[1], v[2]);
    const std::uint8_t* c = nearest_.colour(index);
    const DiffusedError entry = {c[0], c[1], c[2], 0};
    const DiffusedError error = sixteenths((v - entry) * kCarried);
    e[1] += error * 7;
    below[-1] += error * 3;
    below[0] += error * 5;
    below[1] += error;
    return index;
}

void PaletteMapper::ditheredRows(const std::uint8_t* const* rgba, std::uint8_t* const* out,
                                 int count) {
    // Row j, j + 1: its error, and the one its pixels pass down.
    std::array<DiffusedError*, kLanes + 1> error;
    for (int j = 0; j <= count; ++j) {
        error[static_cast<std::size_t>(j)] =
            errors_.data() + errorRow_ * static_cast<std::size_t>((carried_ + j) % (kLanes + 1));
        if (j > 0) {
            std::fill_n(error[static_cast<std::size_t>(j)], errorRow_, DiffusedError{});
        }
    }
    carried_ = (carried_ + count) % (kLanes + 1);
    // Pixel x of a row takes the error of x - 1, x and x + 1 above it: two
    // pixels behind, it is done with what the row above did a step before.
    constexpr std::ptrdiff_t kLag = 2;
    const auto width = static_cast<std::ptrdiff_t>(width_);
    const std::ptrdiff_t steps = width + kLag * (count - 1);
    const auto pixel = [&](std::size_t lane, std::ptrdiff_t x) {
        const std::uint8_t* p = rgba[lane] + pixelBytes_ * static_cast<std::size_t>(x);
        if (holes_ && p[3] == 0) {
            out[lane][x] = *transparent_;  // no error is carried across holes
            return;
        }
        out[lane][x] = ditheredPixel(p, error[lane] + x + 1, error[lane + 1] + x + 1);
    };
    const auto partialStep = [&](std::ptrdiff_t t) {
        for (int j = 0; j < count; ++j) {
            const std::ptrdiff_t x = t - kLag * j;
            if (x >= 0 && x < width) {
                pixel(static_cast<std::size_t>(j), x);
            }
        }
    };
    std::ptrdiff_t t = 0;
    if (count == kLanes && width > kLag * (kLanes - 1)) {
        for (; t < kLag * (kLanes - 1); ++t) {
            partialStep(t);
        }
        for (; t < width; ++t) {  // every lane within the row
            for (std::size_t j = 0; j < kLanes; ++j) {
                pixel(j, t - kLag * static_cast<std::ptrdiff_t>(j));
            }
        }
    }
    for (; t < steps; ++t) {
        partialStep(t);
    }
}

}  // namespace convertimg::detail
