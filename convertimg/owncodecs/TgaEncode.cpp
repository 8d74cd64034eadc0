// TGA writing: type 2 (raw) and type 10 (run-length), 24 or 32 bits.
#include "core/FileWriter.h"
#include "core/PixelRows.h"
#include "owncodecs/OwnCodecs.h"

#include <cstring>
#include <vector>

namespace convertimg {

namespace {

// Set in the descriptor byte when the first stored row is the top one; left clear, the first
// stored row is the bottom one.
constexpr std::uint8_t kTopOrigin = 0x20;

// Packets never cross a row. Two equal pixels already pay as a run packet.
template <int N>
void appendRleRow(const std::uint8_t* row, int width, std::vector<std::uint8_t>& out) {
    // Whole pixels are compared, so with N = 4 two pixels that differ only in alpha do not join a
    // run.
    auto same = [row](int a, int b) { return std::memcmp(row + a * N, row + b * N, N) == 0; };
    int i = 0;
    while (i < width) {
        int run = 1;
        while (i + run < width && run < 128 && same(i, i + run)) ++run;
        if (run >= 2) {
            // The high bit marks a run and the low seven bits hold its length less one: 3 pixels
            // give 0x82, 128 give 0xFF, hence the cap at 128.
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), row + i * N, row + (i + 1) * N);
            i += run;
            continue;
        }
        const int start = i;
        int count = 0;
        // Stops before a pixel equal to the next one, so that the pair opens a run packet: A B C C
        // gives a raw packet of A B, then a run of C. Pixel i is known to differ from its
        // successor or to end the row, so count reaches at least 1 and count - 1 stays in range.
        while (i < width && count < 128 && !(i + 1 < width && same(i, i + 1))) {
            ++i;
            ++count;
        }
        out.push_back(static_cast<std::uint8_t>(count - 1));
        out.insert(out.end(), row + start * N, row + (start + count) * N);
    }
}

Status encode(const Image& image, const std::string& path, bool rle) {
    if (image.width <= 0 || image.height <= 0) return fail(ErrorCode::Corrupt, "image vide");
    // Both sizes go into 16-bit fields; a larger one would be cut by the casts below.
    if (image.width > 65535 || image.height > 65535)
        return fail(ErrorCode::TooLarge, "un fichier TGA est limité à 65535 pixels de côté");
    const bool alpha = hasAlpha(image.format);
    const PixelFormat layout = alpha ? PixelFormat::BGRA8 : PixelFormat::BGR8;
    const int bytes = channelsOf(layout);
    // A bottom-up image is written bottom row first, as it lies in memory.
    const bool bottomFirst = image.bottomUp;

    FileWriter out(path);
    out.u8(0);             // no image id
    out.u8(0);             // no colour map
    out.u8(rle ? 10 : 2);  // true colour
    out.zeros(5);          // colour map fields: none
    out.u16(0);            // x origin
    out.u16(0);            // y origin
    out.u16(static_cast<std::uint16_t>(image.width));
    out.u16(static_cast<std::uint16_t>(image.height));
    out.u8(static_cast<std::uint8_t>(bytes * 8));
    // The low bits give the number of alpha bits: 32 bits top first is 0x28, 24 bits bottom first
    // is 0.
    out.u8(static_cast<std::uint8_t>((alpha ? 8 : 0) | (bottomFirst ? 0 : kTopOrigin)));

    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * bytes;
    RowReader rows(image, layout);
    // Rows without padding lie end to end, so one write does for them all, in the memory order
    // that the origin bit announces.
    if (!rle && rows.direct() && image.stride == rowBytes) {
        out.bytes(image.pixels.data(), rowBytes * static_cast<std::size_t>(image.height));
    } else {
        std::vector<std::uint8_t> packets;
        // A run packet saves at least two bytes and a raw one adds one, so this capacity covers
        // the worst row.
        packets.reserve(rowBytes + rowBytes / 64 + 2);
        for (int i = 0; i < image.height; ++i) {
            const std::uint8_t* row = rows.row(bottomFirst ? image.height - 1 - i : i);
            if (!rle) {
                out.bytes(row, rowBytes);
                continue;
            }
            packets.clear();
            if (bytes == 4)
                appendRleRow<4>(row, image.width, packets);
            else
                appendRleRow<3>(row, image.width, packets);
            out.bytes(packets.data(), packets.size());
        }
    }
    // TGA 2.0 footer, with neither extension nor developer area.
    out.u32(0);
    out.u32(0);
    static constexpr char kSignature[] = "TRUEVISION-XFILE.";
    // sizeof counts the closing zero, which belongs to the footer: 8 + 18 = 26 bytes.
    out.bytes(kSignature, sizeof kSignature);
    return out.finish();
}

}  // namespace

Status encodeTga(const Image& image, const EncodeOptions&, const std::string& path) {
    return encode(image, path, false);
}

Status encodeTgaRle(const Image& image, const EncodeOptions&, const std::string& path) {
    return encode(image, path, true);
}

}  // namespace convertimg
