// BMP reading: Windows and OS/2 headers, 1 to 32 bits, bit fields; run-length
// data in BmpRle.cpp.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/bmp/BmpHeader.h"
#include "convertimg/codecs/bmp/BmpRle.h"
#include "convertimg/core/ByteOrder.h"
#include "convertimg/core/HeaderCheck.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/core/RowBands.h"
#include "convertimg/core/StreamReader.h"

namespace convertimg {

namespace {

using detail::BmpHeader;
using detail::kBmpRgb;

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t max = 0;

    explicit Channel(std::uint32_t m) : mask(m) {
        if (m != 0) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    std::uint8_t operator()(std::uint32_t pixel) const {
        if (max == 0) {
            return 0;
        }
        const std::uint64_t v = (pixel & mask) >> shift;
        return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
    }
};

// False when an index of the row is past the palette.
bool indexedRow(const std::uint8_t* in, int bits, int width, const detail::BmpPalette& palette,
                std::uint8_t* out) {
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    bool held = true;
    for (int x = 0; x < width; ++x) {
        const int shift = 8 - bits * (x % perByte + 1);
        const unsigned index = (in[x / perByte] >> shift) & mask;
        held &= palette.entries.holds(index);
        std::memcpy(out + static_cast<std::size_t>(x) * 3, palette.colour(index), 3);
    }
    return held;
}

void bitFieldRow(const std::uint8_t* in, int bytes, int width, const Channel (&c)[4], bool alpha,
                 std::uint8_t* out) {
    for (int x = 0; x < width; ++x, in += bytes) {
        std::uint32_t px = loadLittle16(in);
        if (bytes == 4) {
            px = loadLittle32(in);
        }
        *out++ = c[2](px);
        *out++ = c[1](px);
        *out++ = c[0](px);
        if (alpha) {
            *out++ = c[3](px);
        }
    }
}

// Rows are written in the file's order, which the image's bottomUp accounts for.
std::uint8_t* storedRow(Image& image, int y) {
    return image.pixels.data() + image.stride * static_cast<std::size_t>(y);
}

Error truncatedRows() {
    return fail(ErrorCode::Truncated, "lignes BMP manquantes");
}

// Stored rows one at a time from row `first`; the last one's padding may be missing.
class StoredRows {
  public:
    StoredRows(const InputFile& file, const BmpHeader& h, int first)
        : in_(file, h.dataOffset + h.rowBytes() * static_cast<std::uint64_t>(first)),
          rowBytes_(static_cast<std::size_t>(h.rowBytes())),
          usedBytes_(static_cast<std::size_t>(
              (static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.bits) + 7) / 8)) {
    }

    // The next row, or null when the file ends before it.
    const std::uint8_t* next() {
        in_.advance(pending_);
        const auto row = in_.peek(rowBytes_);
        if (row.size() < usedBytes_) {
            return nullptr;
        }
        pending_ = std::min(row.size(), rowBytes_);
        return row.data();
    }

  private:
    StreamReader in_;
    std::size_t rowBytes_;
    std::size_t usedBytes_;
    std::size_t pending_ = 0;
};

// The masks that 16- and 32-bit pixels are read with. Without bit fields
// (BI_RGB) the format fixes them and has no alpha: the fourth byte of a 32-bit
// pixel is padding, even where a v4 or v5 header also holds an alpha mask,
// because writers leave it zero (the picture would come out invisible) and
// the masks of such a header only count with bit-field compression. With bit
// fields, the header's alpha mask is honoured.
std::array<std::uint32_t, 4> masksOf(const BmpHeader& h) {
    if (h.compression != kBmpRgb) {
        return h.masks;
    }
    return h.bits == 16 ? std::array<std::uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                        : std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0};
}

// The decoded image's layout: stored 24-bit rows are kept with their padding.
// Its rows are read in bands on the run's workers when one waits, which then
// map its pages as they write.
Image allocate(const BmpHeader& h, RunContext& context) {
    const bool alpha = h.bits >= 16 && h.bits != 24 && masksOf(h)[3] != 0;
    const PixelFormat format = alpha ? PixelFormat::BGRA8 : PixelFormat::BGR8;
    Image image;
    image.width = static_cast<int>(h.width);
    image.height = static_cast<int>(h.height);
    image.format = format;
    image.bottomUp = !h.topDown;
    image.stride = h.bits == 24 ? static_cast<std::size_t>(h.rowBytes())
                                : static_cast<std::size_t>(image.width) * channelsOf(format);
    context.allocatePixels(image.pixels, image.stride * static_cast<std::size_t>(image.height),
                           context.bandWriters());  // all written
    return image;
}

// Stored rows [first, last) are already BGR: read in place, padding and all
// (the file's last padding may be missing).
Status readBgrRows(const InputFile& file, const BmpHeader& h, Image& image, int first, int last) {
    std::uint8_t* const begin = storedRow(image, first);
    const std::size_t size = image.stride * static_cast<std::size_t>(last - first);
    const std::size_t got =
        file.readAt(h.dataOffset + image.stride * static_cast<std::size_t>(first), {begin, size});
    const std::size_t missingPadding =
        last == image.height ? image.stride - static_cast<std::size_t>(image.width) * 3 : 0;
    if (got < size - missingPadding) {
        return truncatedRows();
    }
    std::fill(begin + got, begin + size, std::uint8_t{0});
    return Ok{};
}

Status readIndexedRows(const InputFile& file, const BmpHeader& h, const detail::BmpPalette& palette,
                       Image& image, int first, int last) {
    StoredRows rows(file, h, first);
    for (int y = first; y < last; ++y) {
        const std::uint8_t* in = rows.next();
        if (!in) {
            return truncatedRows();
        }
        if (!indexedRow(in, h.bits, image.width, palette, storedRow(image, y))) {
            return detail::indexPastPalette();
        }
    }
    return Ok{};
}

// How 16- and 32-bit rows are read: the masks, and the two layouts that need
// no arithmetic.
struct BitFields {
    explicit BitFields(const BmpHeader& h)
        : masks(masksOf(h)),
          channels{Channel(masks[0]), Channel(masks[1]), Channel(masks[2]), Channel(masks[3])},
          bytes(h.bits / 8),
          plainBgra(h.bits == 32 &&
                    masks == std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
          plainBgrx(h.bits == 32 &&
                    masks == std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0}) {}
    std::array<std::uint32_t, 4> masks;
    Channel channels[4];
    int bytes;
    bool plainBgra;
    bool plainBgrx;
};

Status readBitFieldRows(const InputFile& file, const BmpHeader& h, const BitFields& fields,
                        Image& image, int first, int last) {
    const bool alpha = image.format == PixelFormat::BGRA8;
    StoredRows rows(file, h, first);
    for (int y = first; y < last; ++y) {
        std::uint8_t* out = storedRow(image, y);
        const std::uint8_t* in = rows.next();
        if (!in) {
            return truncatedRows();
        }
        if (fields.plainBgra) {
            std::memcpy(out, in, image.stride);
        } else if (fields.plainBgrx) {
            for (int x = 0; x < image.width; ++x, in += 4, out += 3) {
                std::memcpy(out, in, 3);
            }
        } else {
            bitFieldRow(in, fields.bytes, image.width, fields.channels, alpha, out);
        }
    }
    return Ok{};
}

// Bands of stored rows, on the run's workers when there are any.
Status readPixels(const InputFile& file, const BmpHeader& h, const DecodeLimits& limits,
                  RunContext& context, Image& image) {
    const RowBands bands(image.height, image.stride, limits.bandBytes);
    if (h.bits == 24) {
        return forEachBand(context.pieces(), bands, [&](std::size_t, int first, int last) {
            return readBgrRows(file, h, image, first, last);
        });
    }
    if (h.bits <= 8) {
        const detail::BmpPalette palette = detail::readBmpPalette(file, h);
        return forEachBand(context.pieces(), bands, [&](std::size_t, int first, int last) {
            return readIndexedRows(file, h, palette, image, first, last);
        });
    }
    const BitFields fields(h);
    return forEachBand(context.pieces(), bands, [&](std::size_t, int first, int last) {
        return readBitFieldRows(file, h, fields, image, first, last);
    });
}

}  // namespace

Result<Image> decodeBmp(const InputFile& file, const DecodeLimits& limits, RunContext& context) {
    std::array<std::uint8_t, detail::kBmpHeadBytes> head{};
    auto header = detail::parseBmpHeader({head.data(), file.readAt(0, head)}, file.size());
    if (!header) {
        return header.error();
    }
    const BmpHeader& h = header.value();
    if (auto ok = checkHeader(detail::factsOf(h, file.size()), limits); !ok) {
        return ok.error();
    }
    if (h.rle()) {
        return detail::decodeBmpRle(file, h, context);
    }
    Image image = allocate(h, context);
    if (auto read = readPixels(file, h, limits, context, image); !read) {
        return read.error();
    }
    return image;
}

}  // namespace convertimg
