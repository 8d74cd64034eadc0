/*
 * Finds the orientation in an EXIF block and redraws an image upright from it. exifOrientation
 * walks the first TIFF directory through TiffReader, in either byte order, and answers 1, which
 * means no change, when the tag is missing or malformed. orientUpright builds a new image by
 * looking up the source pixel for each output pixel.
 */
#include "ExifOrientation.h"

#include "core/PixelRows.h"

#include <cstring>
#include <utility>

namespace convertimg::detail {
namespace {

class TiffReader {
  public:
    TiffReader(std::span<const std::uint8_t> data, bool bigEndian) : data_(data), big_(bigEndian) {}
    // Subtracts instead of adding, so that a huge offset from the file cannot wrap round and pass.
    bool has(std::size_t offset, std::size_t count) const {
        return offset <= data_.size() && count <= data_.size() - offset;
    }
    // Neither u16 nor u32 checks bounds: the caller must already know the bytes exist.
    std::uint16_t u16(std::size_t o) const {
        return big_ ? static_cast<std::uint16_t>(data_[o] << 8 | data_[o + 1])
                    : static_cast<std::uint16_t>(data_[o + 1] << 8 | data_[o]);
    }
    std::uint32_t u32(std::size_t o) const {
        return big_ ? (std::uint32_t{u16(o)} << 16 | u16(o + 2))
                    : (std::uint32_t{u16(o + 2)} << 16 | u16(o));
    }

  private:
    std::span<const std::uint8_t> data_;
    bool big_;
};

constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;

}  // namespace

int exifOrientation(std::span<const std::uint8_t> app1) {
    // The extra 8 bytes are the TIFF header, so its byte order mark, the 42 and the directory
    // offset are read without further checks.
    if (app1.size() < sizeof kExifHeader + 8 ||
        std::memcmp(app1.data(), kExifHeader, sizeof kExifHeader) != 0) {
        return 1;
    }
    const auto tiff = app1.subspan(sizeof kExifHeader);
    bool big = false;
    if (tiff[0] == 'M' && tiff[1] == 'M') {
        big = true;
    } else if (!(tiff[0] == 'I' && tiff[1] == 'I')) {
        return 1;
    }
    const TiffReader r(tiff, big);
    if (r.u16(2) != 42) return 1;
    const std::size_t ifd = r.u32(4);
    if (!r.has(ifd, 2)) return 1;
    const std::size_t count = r.u16(ifd);
    for (std::size_t i = 0; i < count; ++i) {
        // Entries follow a 2-byte count: with the directory at 8, entry 2 starts at 8 + 2 + 24 =
        // 34.
        const std::size_t entry = ifd + 2 + 12 * i;
        if (!r.has(entry, 12)) return 1;
        if (r.u16(entry) != kOrientationTag) continue;
        if (r.u16(entry + 2) != kTypeShort || r.u32(entry + 4) != 1) return 1;
        // A single SHORT fills the first two bytes of the value field in either byte order.
        const int value = r.u16(entry + 8);
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

Image orientUpright(const Image& image, int orientation) {
    const int w = image.width;
    const int h = image.height;
    const bool swaps = orientation >= 5 && orientation <= 8;
    // Needs no clearing, because the loops below write each pixel.
    Image out = uninitialisedImage(swaps ? h : w, swaps ? w : h, image.format);
    out.icc = image.icc;
    const auto c = static_cast<std::size_t>(image.channels());
    for (int y = 0; y < out.height; ++y) {
        std::uint8_t* dst = out.row(y);
        for (int x = 0; x < out.width; ++x) {
            // Source pixel (sx, sy) shown at (x, y) once the photo is upright.
            int sx = x, sy = y;
            switch (orientation) {
                case 2:
                    sx = w - 1 - x;
                    break;
                case 3:
                    sx = w - 1 - x, sy = h - 1 - y;
                    break;
                case 4:
                    sy = h - 1 - y;
                    break;
                case 5:
                    sx = y, sy = x;
                    break;
                // A 4 x 3 source becomes 3 x 4: output (0, 0) comes from source (0, 2), the
                // bottom-left corner, a quarter turn clockwise.
                case 6:
                    sx = y, sy = h - 1 - x;
                    break;
                case 7:
                    sx = w - 1 - y, sy = h - 1 - x;
                    break;
                case 8:
                    sx = w - 1 - y, sy = x;
                    break;
                default:
                    break;
            }
            std::memcpy(dst + c * static_cast<std::size_t>(x),
                        image.row(sy) + c * static_cast<std::size_t>(sx), c);
        }
    }
    return out;
}

}  // namespace convertimg::detail
