#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "convertimg/core/Codec.h"
#include "convertimg/core/Image.h"
#include "convertimg/core/PixelRows.h"

// Images made by the tests and their pixels compared.
namespace convertimg::test {

// File bytes written field by field, little-endian.
struct Bytes {
    std::vector<std::uint8_t> data;
    Bytes& u8(unsigned v) {
        data.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Bytes& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& raw(std::initializer_list<unsigned> values) {
        for (unsigned v : values) {
            u8(v);
        }
        return *this;
    }
    Bytes& zeros(std::size_t n) {
        data.insert(data.end(), n, 0);
        return *this;
    }
    Bytes& text(const char* s) {
        while (*s) {
            u8(static_cast<unsigned char>(*s++));
        }
        return *this;
    }
};

struct Rgba {
    std::uint8_t r, g, b, a = 255;
    bool operator==(const Rgba&) const = default;
};

inline void PrintTo(const Rgba& c, std::ostream* out) {
    *out << '(' << int{c.r} << ' ' << int{c.g} << ' ' << int{c.b} << ' ' << int{c.a} << ')';
}

// Every pixel of an image, top row first, as RGBA (through toRgba, not the
// converter's own row conversion).
std::vector<Rgba> pixelsOf(const Image& image);

// An image of the given layout whose pixels are the RGBA values given, top row first.
inline Image makeImage(int width, int height, PixelFormat format, const std::vector<Rgba>& pixels,
                       bool bottomUp = false) {
    Image image;
    image.width = width;
    image.height = height;
    image.format = format;
    image.bottomUp = bottomUp;
    image.stride = static_cast<std::size_t>(width) * channelsOf(format) + 3;  // a padded stride
    image.pixels.assign(image.stride * static_cast<std::size_t>(height), 0xEE);
    for (int y = 0; y < height; ++y) {
        std::vector<std::uint8_t> rgba;
        for (int x = 0; x < width; ++x) {
            const Rgba& c = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(x)];
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
        convertRow(rgba.data(), PixelFormat::RGBA8, image.row(y), format, width);
    }
    return image;
}

// A smooth pattern (every channel a different gradient, alpha from 0 to 255
// across the rows), so that a lossy codec keeps it close. With `stride` padding
// bytes and bottom-up storage when asked.
Image makePattern(int width, int height, PixelFormat format, bool bottomUp = false);

// A well-spread hash of v: noise that tests paint from a pixel's position.
inline std::uint32_t mix(std::uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352d;
    v ^= v >> 15;
    v *= 0x846ca68b;
    return v ^ (v >> 16);
}

// Every pixel as straight RGBA, top row first.
std::vector<std::uint8_t> toRgba(const Image& image);
// Alpha flattened onto white, then opaque.
std::vector<std::uint8_t> flattenOnWhite(std::vector<std::uint8_t> rgba);
// Alpha cut at 128: below is fully transparent (colour zeroed), above opaque.
std::vector<std::uint8_t> thresholdAlpha(std::vector<std::uint8_t> rgba);
// Colour zeroed wherever alpha is 0, so that hidden colour does not count.
std::vector<std::uint8_t> hideTransparent(std::vector<std::uint8_t> rgba);

// A profile of `bytes` bytes (at least a header's 128) whose header names the
// colour space, such as "RGB ", "GRAY" or "CMYK"; the rest is a fixed pattern.
std::vector<std::uint8_t> fakeIccProfile(std::size_t bytes, const char* colourSpace = "RGB ");

// Peak signal-to-noise ratio over RGBA bytes, in dB (infinity when equal).
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
std::size_t countColours(const std::vector<std::uint8_t>& rgba);
// Index and values of the first differing pixel, for failure messages.
std::string firstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

}  // namespace convertimg::test
