// BMP writing: 24-bit BGR, bottom-up, the layout every reader knows.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/core/FileWriter.h"
#include "convertimg/core/OrderedPieces.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/core/RowBands.h"

namespace convertimg {

namespace {
constexpr std::uint32_t kHeaderBytes = 14 + 40;
constexpr std::int32_t kPixelsPerMetre = 2835;  // 72 dpi
}  // namespace

Status encodeBmp(const Image& image, const EncodeOptions& /*options*/, const std::string& path,
                 RunContext& context) {
    if (image.width <= 0 || image.height <= 0) {
        return fail(ErrorCode::Corrupt, "image vide");
    }
    const std::uint64_t rowBytes =
        (static_cast<std::uint64_t>(image.width) * 3 + 3) & ~std::uint64_t{3};
    const std::uint64_t dataBytes = rowBytes * static_cast<std::uint64_t>(image.height);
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

    if (image.format == PixelFormat::BGR8 && image.bottomUp && image.stride == rowBytes) {
        // A decoded 24-bit BMP goes out as it came in.
        out.bytes(image.allPixels().data(), dataBytes);
    } else {
        // Bands of rows, bottom row first, converted by any of the scheduler's
        // workers and written in order: the same bytes as row by row.
        const RowConvertFn convert = rowConverter(image.format, PixelFormat::BGR8);
        const std::size_t pixelBytes = static_cast<std::size_t>(image.width) * 3;
        const RowBands bands(image.height, static_cast<std::size_t>(rowBytes));
        const auto make = [&](std::size_t k, std::vector<std::uint8_t>& band) -> Status {
            // A failed decode drops the result: no band of it is worth making.
            if (image.abandoned()) {
                return stoppedError();
            }
            const int first = bands.first(k);
            const int last = bands.last(k);
            band.resize(static_cast<std::size_t>(rowBytes) *
                        static_cast<std::size_t>(last - first));
            std::uint8_t* to = band.data();
            for (int i = first; i < last; ++i, to += rowBytes) {
                convert(image.row(image.height - 1 - i), to, image.width);
                std::fill(to + pixelBytes, to + rowBytes, std::uint8_t{0});
            }
            return Ok{};
        };
        const auto write = [&](std::size_t, std::vector<std::uint8_t>& band) -> Status {
            out.bytes(band.data(), band.size());
            return Ok{};
        };
        const bool split = context.pieces() && bands.count() >= 8;
        if (Status written = makeInOrder<std::vector<std::uint8_t>>(
                split ? context.pieces() : nullptr, bands.count(), make, write);
            !written) {
            return written;
        }
    }
    return out.finish();
}

}  // namespace convertimg
