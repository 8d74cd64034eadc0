// PCX writing: version 5, 24 bits in three planes, run-length encoded.
#include <memory>
#include <vector>

#include "convertimg/codecs/BandEncoder.h"
#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/pcx/PcxRle.h"
#include "convertimg/core/FileWriter.h"
#include "convertimg/core/PixelRows.h"

namespace convertimg {

namespace {

// One row as its three planes, each run-length coded on its own.
class PcxRowCoder final : public detail::RowCoder {
  public:
    PcxRowCoder(const Image& image, PixelFormat layout, std::size_t bytesPerLine)
        : width_(static_cast<std::size_t>(image.width)),
          bytesPerLine_(bytesPerLine),
          rows_(image, layout),
          planes_(3 * bytesPerLine, 0) {
        // The plane each channel of a row goes to: red's first.
        const std::size_t red = layout == PixelFormat::BGR8 ? 2 : 0;
        const std::size_t planeOf[3] = {red, 1, 2 - red};
        for (std::size_t c = 0; c < 3; ++c) {
            plane_[c] = planes_.data() + planeOf[c] * bytesPerLine;
        }
    }

    std::uint8_t* encode(int i, std::uint8_t* out) override {
        const std::uint8_t* in = rows_.row(i);  // split in one pass
        for (std::size_t x = 0; x < width_; ++x) {
            plane_[0][x] = in[3 * x];
            plane_[1][x] = in[3 * x + 1];
            plane_[2][x] = in[3 * x + 2];
        }
        for (std::size_t p = 0; p < 3; ++p) {
            out = packPcxRle(planes_.data() + p * bytesPerLine_, bytesPerLine_, out);
        }
        return out;
    }

  private:
    const std::size_t width_;
    const std::size_t bytesPerLine_;
    RowReader rows_;
    std::vector<std::uint8_t> planes_;  // one line each; their padding bytes stay 0
    std::uint8_t* plane_[3];
};

}  // namespace

Status encodePcx(const Image& image, const EncodeOptions& /*options*/, const std::string& path,
                 RunContext& context) {
    if (image.width <= 0 || image.height <= 0) {
        return fail(ErrorCode::Corrupt, "image vide");
    }
    // A line's byte count is even and held in 16 bits: 65534 at most, so
    // 65534 pixels across; the last row's index is held in 16 bits too.
    if (image.width > 65534 || image.height > 65535) {
        return fail(ErrorCode::TooLarge,
                    "un fichier PCX est limité à 65534 pixels de large et 65535 de haut");
    }
    const int width = image.width;
    const std::size_t bytesPerLine = static_cast<std::size_t>(width) + (width & 1);

    FileWriter out(path);
    out.u8(0x0A);  // manufacturer
    out.u8(5);     // version
    out.u8(1);     // run-length encoding
    out.u8(8);     // bits per pixel and plane
    out.u16(0);
    out.u16(0);
    out.u16(static_cast<std::uint16_t>(width - 1));
    out.u16(static_cast<std::uint16_t>(image.height - 1));
    out.u16(72);
    out.u16(72);
    out.zeros(48);  // 16-colour palette, unused at 24 bits
    out.u8(0);
    out.u8(3);  // planes
    out.u16(static_cast<std::uint16_t>(bytesPerLine));
    out.u16(1);  // colour
    out.u16(0);
    out.u16(0);
    out.zeros(54);

    // Take whichever byte order needs no conversion; planes are split from it.
    const PixelFormat layout =
        image.format == PixelFormat::BGR8 ? PixelFormat::BGR8 : PixelFormat::RGB8;
    const detail::BandRows bandRows{3 * bytesPerLine, 3 * pcxRleBound(bytesPerLine)};
    const auto makeCoder = [&] {
        return std::make_unique<PcxRowCoder>(image, layout, bytesPerLine);
    };
    if (Status written = detail::encodeBands(image, bandRows, context.pieces(), out, makeCoder);
        !written) {
        return written;
    }
    return out.finish();
}

}  // namespace convertimg
