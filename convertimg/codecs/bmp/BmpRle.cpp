#include "convertimg/codecs/bmp/BmpRle.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "convertimg/core/PixelRows.h"

namespace convertimg::detail {

namespace {

Error truncated() {
    return fail(ErrorCode::Truncated, "données RLE interrompues");
}

Error corrupt(const char* what) {
    return fail(ErrorCode::Corrupt, what);
}

// How far a run may go along a row. ImageMagick ends its runs on the row's
// stored width (rounded up to four bytes, as an uncompressed row), so they
// often cover a few pixels of padding; it, GraphicsMagick and PIL drop those
// pixels, and so do we. Past the padding the data is not a row of this width.
std::int64_t rowRunLimit(const BmpHeader& h) {
    return static_cast<std::int64_t>(h.rowBytes() * 8 / static_cast<std::uint64_t>(h.bits));
}

// Walks the data from the bottom row up, calling draw(x, y, bgr) for each pixel
// it gives (y counted in stored order); returns how many it gave. A pixel is
// given at most once: moves only go right or up.
template <class Draw>
Result<std::uint64_t> walk(std::span<const std::uint8_t> d, const BmpHeader& h,
                           const BmpPalette& palette, Draw draw) {
    const std::int64_t width = h.width;
    const std::int64_t height = h.height;
    const std::int64_t limit = rowRunLimit(h);
    const bool four = h.compression == kBmpRle4;
    // A run's value: one byte (an index, or two nibbles of RLE4), or a BGR pixel.
    const std::size_t valueBytes = h.compression == kBmpRle24 ? 3 : 1;
    std::size_t pos = 0;
    int x = 0;
    int y = 0;
    std::uint64_t drawn = 0;
    bool held = true;  // every index drawn is in the palette
    const auto indexed = [&](unsigned byte, unsigned i) {
        const unsigned index = four ? ((i & 1) ? byte & 0x0F : byte >> 4) : byte;
        held &= palette.entries.holds(index);
        return palette.colour(index);
    };
    // colour() gives the pixel's BGR; pixels in the row's padding are dropped.
    const auto put = [&](auto colour) {
        if (x < width) {
            draw(x, y, colour());
            ++drawn;
        }
        ++x;
    };
    while (y < height) {  // every row filled: an end marker may be missing
        if (d.size() - pos < 2) {
            return truncated();
        }
        const unsigned count = d[pos];
        if (count > 0) {
            if (d.size() - pos < 1 + valueBytes) {
                return truncated();
            }
            if (x + static_cast<std::int64_t>(count) > limit) {
                return corrupt("plage RLE au-delà de la ligne");
            }
            const std::uint8_t* value = &d[pos + 1];
            pos += 1 + valueBytes;
            for (unsigned i = 0; i < count; ++i) {
                put([&] { return valueBytes == 3 ? value : indexed(*value, i); });
            }
            if (!held) {
                return indexPastPalette();
            }
            continue;
        }
        const unsigned code = d[pos + 1];
        pos += 2;
        if (code == 0) {  // end of line
            x = 0;
            ++y;
        } else if (code == 1) {  // end of picture
            break;
        } else if (code == 2) {  // move right and up
            if (d.size() - pos < 2) {
                return truncated();
            }
            x += d[pos];
            y += d[pos + 1];
            pos += 2;
            if (x > limit || y > height || (y == height && x > 0)) {
                return corrupt("déplacement RLE hors de l'image");
            }
        } else {  // literal pixels, padded to a 16-bit boundary
            const std::size_t bytes = four ? (code + 1) / 2 : code * valueBytes;
            const std::size_t padded = (bytes + 1) & ~std::size_t{1};
            if (x + static_cast<std::int64_t>(code) > limit) {
                return corrupt("plage RLE au-delà de la ligne");
            }
            if (d.size() - pos < bytes) {
                return truncated();
            }
            for (unsigned i = 0; i < code; ++i) {
                put([&] {
                    return valueBytes == 3 ? &d[pos + 3 * std::size_t{i}]
                                           : indexed(d[pos + (four ? i / 2 : i)], i);
                });
            }
            if (!held) {
                return indexPastPalette();
            }
            pos += std::min(padded, d.size() - pos);
        }
    }
    return drawn;
}

}  // namespace

Result<Image> decodeBmpRle(const InputFile& file, const BmpHeader& h, RunContext& context) {
    // Run-length files are small beside their image: read whole.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(file.size() - h.dataOffset));
    data.resize(file.readAt(h.dataOffset, data));
    const BmpPalette palette = h.compression == kBmpRle24 ? BmpPalette{} : readBmpPalette(file, h);
    // A first walk checks the data and tells whether it draws every pixel.
    const auto drawn = walk(data, h, palette, [](int, int, const std::uint8_t*) {});
    if (!drawn) {
        return drawn.error();
    }
    const int width = static_cast<int>(h.width);
    const int height = static_cast<int>(h.height);
    const bool whole = drawn.value() == static_cast<std::uint64_t>(width) * height;
    Image image = whole ? context.uninitialisedImage(width, height, PixelFormat::BGR8)
                        : context.blankImage(width, height, PixelFormat::BGRA8);
    image.bottomUp = true;
    const std::size_t channels = static_cast<std::size_t>(image.channels());
    // The first walk checked the same data: this one cannot fail.
    static_cast<void>(walk(data, h, palette, [&](int x, int y, const std::uint8_t* bgr) {
        std::uint8_t* p = image.pixels.data() + image.stride * static_cast<std::size_t>(y) +
                          channels * static_cast<std::size_t>(x);
        std::memcpy(p, bgr, 3);
        if (!whole) {
            p[3] = 255;
        }
    }));
    return image;
}

}  // namespace convertimg::detail
