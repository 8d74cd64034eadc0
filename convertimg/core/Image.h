#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convertimg/core/Metadata.h"
#include "convertimg/core/PixelBuffer.h"
#include "convertimg/core/RowsReady.h"

namespace convertimg {

// Byte order of one pixel. Decoders keep the order their file stores where an
// encoder can take it as it is (a BMP's BGR goes to libjpeg-turbo unchanged).
enum class PixelFormat : std::uint8_t {
    Gray8,       // 1 byte
    GrayAlpha8,  // 2 bytes: gray, alpha
    RGB8,        // 3 bytes
    BGR8,        // 3 bytes
    RGBA8,       // 4 bytes, straight (not premultiplied) alpha
    BGRA8,       // 4 bytes, straight alpha
};

constexpr int channelsOf(PixelFormat f) {
    switch (f) {
        case PixelFormat::Gray8:
            return 1;
        case PixelFormat::GrayAlpha8:
            return 2;
        case PixelFormat::RGB8:
        case PixelFormat::BGR8:
            return 3;
        case PixelFormat::RGBA8:
        case PixelFormat::BGRA8:
            return 4;
    }
    return 0;
}

constexpr bool hasAlpha(PixelFormat f) {
    return f == PixelFormat::GrayAlpha8 || f == PixelFormat::RGBA8 || f == PixelFormat::BGRA8;
}

// A decoded image: 8 bits per channel, rows of `stride` bytes. With bottomUp the
// first stored row is the bottom one; row(y) always gives the y-th row from the top.
// An image still being decoded (EarlyImage.h, top-down only) has rowsReady:
// its const row(y), which encoders read, then waits for the row.
struct Image {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::RGB8;
    bool bottomUp = false;
    std::size_t stride = 0;
    PixelBuffer pixels;
    std::vector<std::uint8_t> icc;  // ICC profile, empty when the file had none
    Metadata metadata;
    const RowsReady* rowsReady = nullptr;

    int channels() const { return channelsOf(format); }
    const std::uint8_t* row(int y) const {
        if (rowsReady) {
            rowsReady->waitFor(y);
        }
        return pixels.data() + stride * static_cast<std::size_t>(bottomUp ? height - 1 - y : y);
    }
    // The decode of an image still being decoded failed: its encoder may
    // stop, as for a stop request, for its result is dropped.
    bool abandoned() const { return rowsReady && rowsReady->abandoned(); }
    // The stored bytes whole, every row final, for an encoder that writes them as they are.
    const PixelBuffer& allPixels() const {
        if (rowsReady) {
            rowsReady->waitFor(height - 1);
        }
        return pixels;
    }
    std::uint8_t* row(int y) {
        return pixels.data() + stride * static_cast<std::size_t>(bottomUp ? height - 1 - y : y);
    }
};

}  // namespace convertimg
