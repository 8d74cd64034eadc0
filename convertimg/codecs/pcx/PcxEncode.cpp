// PCX writing: version 5, 24 bits in three planes, run-length encoded.
#include <algorithm>
#include <memory>
#include <vector>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/PackedBand.h"
#include "convertimg/codecs/pcx/PcxRle.h"
#include "convertimg/core/FileWriter.h"
#include "convertimg/core/OrderedPieces.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/core/ScratchPool.h"

namespace convertimg {

namespace {

// Rows of about this many bytes are packed as one band.
constexpr std::size_t kBandBytes = 256 * 1024;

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
    // The plane each channel of a row goes to: red's first.
    const std::size_t red = layout == PixelFormat::BGR8 ? 2 : 0;
    const std::size_t planeOf[3] = {red, 1, 2 - red};
    // Bands of rows packed by any of the scheduler's workers (runs never
    // cross a line) and written in order: the same bytes as row by row.
    struct Packer {
        Packer(const Image& image, PixelFormat layout, std::size_t bytesPerLine)
            : rows(image, layout), planes(3 * bytesPerLine, 0) {}
        RowReader rows;
        std::vector<std::uint8_t> planes;  // one line each; their padding bytes stay 0
    };
    ScratchPool<Packer> packers(
        [&] { return std::make_unique<Packer>(image, layout, bytesPerLine); });
    const int bandRows = static_cast<int>(std::clamp<std::size_t>(
        kBandBytes / (3 * bytesPerLine), 1, static_cast<std::size_t>(image.height)));
    const std::size_t bands = static_cast<std::size_t>((image.height + bandRows - 1) / bandRows);
    const auto pack = [&](std::size_t k, detail::PackedBand& encoded) -> Status {
        // A failed decode drops the result: no band of it is worth making.
        if (image.abandoned()) {
            return stoppedError();
        }
        const int first = static_cast<int>(k) * bandRows;
        const int last = std::min(image.height, first + bandRows);
        const auto packer = packers.take();
        std::uint8_t* end =
            encoded.reserve(pcxRleBound(bytesPerLine) * 3 * static_cast<std::size_t>(last - first));
        std::uint8_t* const plane[3] = {packer->planes.data() + planeOf[0] * bytesPerLine,
                                        packer->planes.data() + planeOf[1] * bytesPerLine,
                                        packer->planes.data() + planeOf[2] * bytesPerLine};
        const auto pixels = static_cast<std::size_t>(width);
        for (int y = first; y < last; ++y) {
            const std::uint8_t* in = packer->rows.row(y);  // split in one pass
            for (std::size_t x = 0; x < pixels; ++x) {
                plane[0][x] = in[3 * x];
                plane[1][x] = in[3 * x + 1];
                plane[2][x] = in[3 * x + 2];
            }
            for (std::size_t p = 0; p < 3; ++p) {
                end = packPcxRle(packer->planes.data() + p * bytesPerLine, bytesPerLine, end);
            }
        }
        encoded.size = static_cast<std::size_t>(end - encoded.bytes.get());
        return Ok{};
    };
    const auto write = [&](std::size_t, detail::PackedBand& encoded) -> Status {
        out.bytes(encoded.bytes.get(), encoded.size);
        return Ok{};
    };
    const bool split = context.pieces() && bands >= 8;
    if (Status packed =
            makeInOrder<detail::PackedBand>(split ? context.pieces() : nullptr, bands, pack, write);
        !packed) {
        return packed;
    }
    return out.finish();
}

}  // namespace convertimg
