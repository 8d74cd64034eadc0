// PCX writing: version 5, 24 bits in three planes, run-length encoded.
#include "core/FileWriter.h"
#include "core/PixelRows.h"
#include "owncodecs/OwnCodecs.h"
#include "owncodecs/PcxRle.h"

#include <vector>

namespace convertimg {

Status encodePcx(const Image& image, const EncodeOptions&, const std::string& path) {
    if (image.width <= 0 || image.height <= 0) return fail(ErrorCode::Corrupt, "image vide");
    // A line's byte count is even and held in 16 bits: 65534 at most, so
    // 65534 pixels across; the last row's index is held in 16 bits too.
    if (image.width > 65534 || image.height > 65535)
        return fail(ErrorCode::TooLarge,
                    "un fichier PCX est limité à 65534 pixels de large et 65535 de haut");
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
    const int red = layout == PixelFormat::BGR8 ? 2 : 0;
    const int offsets[3] = {red, 1, 2 - red};
    RowReader rows(image, layout);
    std::vector<std::uint8_t> plane(bytesPerLine, 0);
    std::vector<std::uint8_t> encoded;
    encoded.reserve(bytesPerLine * 3 * 2);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = rows.row(y);
        encoded.clear();
        for (int offset : offsets) {
            const std::uint8_t* in = row + offset;
            for (int x = 0; x < width; ++x, in += 3) plane[static_cast<std::size_t>(x)] = *in;
            appendPcxRle(plane.data(), plane.size(), encoded);
        }
        out.bytes(encoded.data(), encoded.size());
    }
    return out.finish();
}

}  // namespace convertimg
