/*
 * Converts pixels between the 8-bit layouts by way of one common RGBA value: load widens a source
 * pixel to it, store narrows it to the target, and convertRow runs the pair along a row.
 * packedPixels repeats that for each row of an image into one buffer without padding. blankImage
 * and isOpaque work on whole images and convert nothing. No state is kept between calls.
 */
#include "PixelRows.h"

#include <cstring>

namespace convertimg::detail {
namespace {

struct Rgba {
    std::uint8_t r, g, b, a;
};

Rgba load(const std::uint8_t* p, PixelFormat f) {
    switch (f) {
        case PixelFormat::Gray8:
            return {p[0], p[0], p[0], 255};
        case PixelFormat::GrayAlpha8:
            return {p[0], p[0], p[0], p[1]};
        case PixelFormat::RGB8:
            return {p[0], p[1], p[2], 255};
        case PixelFormat::BGR8:
            return {p[2], p[1], p[0], 255};
        case PixelFormat::RGBA8:
            return {p[0], p[1], p[2], p[3]};
        case PixelFormat::BGRA8:
            return {p[2], p[1], p[0], p[3]};
    }
    // Reached only by a value outside the enumerators; it reads as opaque black.
    return {0, 0, 0, 255};
}

// Blends one channel over 255, with 127 added to round to nearest: black at alpha 128 gives (0 +
// 255 * 127 + 127) / 255 = 127.
std::uint8_t onWhite(std::uint8_t c, std::uint8_t a) {
    return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

// The weights add up to 1000, so equal channels would come out unchanged anyway and the shortcut
// only saves the arithmetic. Pure red gives (76245 + 500) / 1000 = 76.
std::uint8_t luma(const Rgba& c) {
    if (c.r == c.g && c.g == c.b) return c.r;
    return static_cast<std::uint8_t>((299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000);
}

void store(Rgba c, std::uint8_t* p, PixelFormat f) {
    // Flattening comes before the switch, so that gray is computed from the colour as seen on
    // white, not from the colour hidden under the alpha.
    if (!hasAlpha(f) && c.a != 255) {
        c = {onWhite(c.r, c.a), onWhite(c.g, c.a), onWhite(c.b, c.a), 255};
    }
    switch (f) {
        case PixelFormat::Gray8:
            p[0] = luma(c);
            return;
        case PixelFormat::GrayAlpha8:
            p[0] = luma(c);
            p[1] = c.a;
            return;
        case PixelFormat::RGB8:
            p[0] = c.r, p[1] = c.g, p[2] = c.b;
            return;
        case PixelFormat::BGR8:
            p[0] = c.b, p[1] = c.g, p[2] = c.r;
            return;
        case PixelFormat::RGBA8:
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
            return;
        case PixelFormat::BGRA8:
            p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = c.a;
            return;
    }
}

}  // namespace

void convertRow(const std::uint8_t* src, PixelFormat from, std::uint8_t* dst, PixelFormat to,
                int width) {
    const auto n = static_cast<std::size_t>(width);
    // Equal formats are copied byte for byte; memcpy requires that the two rows do not overlap.
    if (from == to) {
        std::memcpy(dst, src, n * static_cast<std::size_t>(channelsOf(from)));
        return;
    }
    const int sc = channelsOf(from);
    const int dc = channelsOf(to);
    for (std::size_t x = 0; x < n; ++x) store(load(src + x * sc, from), dst + x * dc, to);
}

std::vector<std::uint8_t> packedPixels(const Image& image, PixelFormat to) {
    const std::size_t rowBytes =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(channelsOf(to));
    std::vector<std::uint8_t> out(rowBytes * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        convertRow(image.row(y), image.format, out.data() + rowBytes * static_cast<std::size_t>(y),
                   to, image.width);
    }
    return out;
}

Image blankImage(int width, int height, PixelFormat format) {
    Image image;
    image.width = width;
    image.height = height;
    image.format = format;
    image.stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channelsOf(format));
    // In a format with alpha, zeroed pixels are fully transparent, not opaque black.
    image.pixels.assign(image.stride * static_cast<std::size_t>(height), 0);
    return image;
}

bool isOpaque(const Image& image) {
    if (!hasAlpha(image.format)) return true;
    const int c = image.channels();
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.row(y);
        for (int x = 0; x < image.width; ++x) {
            // Alpha is the last channel in each format that has one, hence c - 1; the first value
            // below 255 ends the scan.
            if (row[x * c + c - 1] != 255) return false;
        }
    }
    return true;
}

}  // namespace convertimg::detail
