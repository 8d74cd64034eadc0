// BMP writing: 24-bit BGR, bottom-up, the layout every reader knows.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "convertimg/codecs/BandEncoder.h"
#include "convertimg/codecs/Codecs.h"
#include "convertimg/core/FileWriter.h"
#include "convertimg/core/PixelRows.h"

namespace convertimg {

namespace {

// The 14-byte file header and the 40-byte info header. No colour table follows them, so this sum
// is also the pixel offset written into the file.
constexpr std::uint32_t kHeaderBytes = 14 + 40;
constexpr std::int32_t kPixelsPerMetre = 2835;  // 72 dpi

// One row in BGR, bottom row first, padded with zeros to its four-byte end.
class BmpRowCoder final : public detail::RowCoder {
  public:
    BmpRowCoder(const Image& image, std::size_t rowBytes)
        : image_(image),
          convert_(rowConverter(image.format, PixelFormat::BGR8)),
          rowBytes_(rowBytes) {}

    // Row i counts in file order, so row 0 is the image's row height - 1. The returned pointer is
    // always rowBytes_ past the given one, since the padding is part of the row.
    std::uint8_t* encode(int i, std::uint8_t* out) override {
        convert_(image_.row(image_.height - 1 - i), out, image_.width);
        const std::size_t pixelBytes = static_cast<std::size_t>(image_.width) * 3;
        std::fill(out + pixelBytes, out + rowBytes_, std::uint8_t{0});
        return out + rowBytes_;
    }

  private:
    // Held by reference: the image must outlive the coder.
    const Image& image_;
    const RowConvertFn convert_;
    const std::size_t rowBytes_;
};

}  // namespace

Status encodeBmp(const Image& image, const EncodeOptions& /*options*/, const std::string& path,
                 RunContext& context) {
    if (image.width <= 0 || image.height <= 0) {
        return fail(ErrorCode::Corrupt, "image vide");
    }
    // Rounds the row up to a multiple of four: a width of 5 gives 15 bytes, 15 + 3 = 18, and
    // clearing the low two bits leaves 16. The sum is 64-bit so that a wide image cannot overflow
    // it.
    const std::uint64_t rowBytes =
        (static_cast<std::uint64_t>(image.width) * 3 + 3) & ~std::uint64_t{3};
    const std::uint64_t dataBytes = rowBytes * static_cast<std::uint64_t>(image.height);
    // The file size goes into a 32-bit field, headers included. Testing it before the writer is
    // made also keeps the casts below from cutting anything off.
    if (dataBytes + kHeaderBytes > std::numeric_limits<std::uint32_t>::max()) {
        return fail(ErrorCode::TooLarge, "un fichier BMP est limité à 4 Gio");
    }

    FileWriter out(path);
    out.u8('B');
    out.u8('M');
    out.u32(static_cast<std::uint32_t>(kHeaderBytes + dataBytes));
    out.u32(0);
    out.u32(kHeaderBytes);
    out.u32(40);
    out.u32(static_cast<std::uint32_t>(image.width));
    out.u32(static_cast<std::uint32_t>(image.height));  // positive: bottom-up
    out.u16(1);
    out.u16(24);
    out.u32(0);  // no compression
    out.u32(static_cast<std::uint32_t>(dataBytes));
    out.u32(kPixelsPerMetre);
    out.u32(kPixelsPerMetre);
    out.u32(0);
    out.u32(0);

    // With the stride equal to the padded row and the rows already bottom-up, memory has the
    // file's exact layout and goes out as one block. Any other stride or order needs the row
    // coder.
    if (image.format == PixelFormat::BGR8 && image.bottomUp && image.stride == rowBytes) {
        // A decoded 24-bit BMP goes out as it came in.
        out.bytes(image.allPixels().data(), dataBytes);
    } else {
        const auto bytes = static_cast<std::size_t>(rowBytes);
        const auto makeCoder = [&] { return std::make_unique<BmpRowCoder>(image, bytes); };
        if (Status written =
                detail::encodeBands(image, {bytes, bytes}, context.pieces(), out, makeCoder);
            !written) {
            return written;
        }
    }
    return out.finish();
}

}  // namespace convertimg
