/*
 * Builds small images and raw file contents for tests and turns images back into plain RGBA lists.
 * makeImage and pixelsOf are counterparts: both use top-row-first order, so a picture can be
 * compared pixel by pixel whatever its memory layout.
 */
#pragma once

#include "core/Image.h"
#include "core/PixelRows.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace convertimg::test {

// File bytes written field by field, little-endian.
struct Bytes {
    // The writing calls append here and return the object itself, so a header can be written as
    // one chain.
    std::vector<std::uint8_t> data;
    Bytes& u8(unsigned v) {
        data.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    // The low byte goes first: 0x1234 is stored as 0x34, 0x12. u32 relies on the same order for
    // its two halves.
    Bytes& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& raw(std::initializer_list<unsigned> values) {
        for (unsigned v : values) u8(v);
        return *this;
    }
    Bytes& zeros(std::size_t n) {
        data.insert(data.end(), n, 0);
        return *this;
    }
    Bytes& text(const char* s) {
        while (*s) u8(static_cast<unsigned char>(*s++));
        return *this;
    }
};

// Alpha defaults to 255, so a colour given as three values is opaque.
struct Rgba {
    std::uint8_t r, g, b, a = 255;
    bool operator==(const Rgba&) const = default;
};

// Every pixel of an image, top row first, as RGBA.
inline std::vector<Rgba> pixelsOf(const Image& image) {
    std::vector<Rgba> out;
    RowReader rows(image, PixelFormat::RGBA8);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* p = rows.row(y);
        for (int x = 0; x < image.width; ++x, p += 4) out.push_back({p[0], p[1], p[2], p[3]});
    }
    return out;
}

// An image of the given layout whose pixels are the RGBA values given, top row first.
inline Image makeImage(int width, int height, PixelFormat format, const std::vector<Rgba>& pixels,
                       bool bottomUp = false) {
    Image image;
    image.width = width;
    image.height = height;
    image.format = format;
    image.bottomUp = bottomUp;
    // The three extra bytes per row catch code that takes the stride to be width times channels.
    image.stride = static_cast<std::size_t>(width) * channelsOf(format) + 3;  // a padded stride
    // Filling with 0xEE makes padding that leaks into a result visible, where zeros could pass for
    // black.
    image.pixels.assign(image.stride * static_cast<std::size_t>(height), 0xEE);
    for (int y = 0; y < height; ++y) {
        std::vector<std::uint8_t> rgba;
        for (int x = 0; x < width; ++x) {
            // pixels must hold at least width * height entries, as the index is not checked.
            const Rgba& c = pixels[static_cast<std::size_t>(y * width + x)];
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
        convertRow(rgba.data(), PixelFormat::RGBA8, image.row(y), format, width);
    }
    return image;
}

}  // namespace convertimg::test
