// TGA writing: type 2 (raw) and type 10 (run-length), 24 or 32 bits.
#include <bit>
#include <cstring>
#include <memory>

#include "convertimg/codecs/BandEncoder.h"
#include "convertimg/codecs/Codecs.h"
#include "convertimg/core/FileWriter.h"
#include "convertimg/core/PixelRows.h"

namespace convertimg {

namespace {

constexpr std::uint8_t kTopOrigin = 0x20;

// Copies `count` pixels of N bytes, swapping red and blue when the row is RGB.
template <int N, bool Swap>
std::uint8_t* putPixels(const std::uint8_t* in, int count, std::uint8_t* out) {
    if constexpr (!Swap) {
        std::memcpy(out, in, static_cast<std::size_t>(count) * N);
        return out + static_cast<std::size_t>(count) * N;
    }
    for (int i = 0; i < count; ++i, in += N, out += N) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        if constexpr (N == 4) {
            out[3] = in[3];
        }
    }
    return out;
}

// The largest packets a row of `width` pixels of `bytes` bytes can make.
std::size_t rleRowBound(int width, int bytes) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes + 1);
}

// One row's packets at `out`; their end. Packets never cross a row. Two equal
// pixels already pay as a run packet. Rows are BGR(A), or RGB(A) with Swap.
template <int N, bool Swap>
std::uint8_t* rleRow(const std::uint8_t* row, int width, std::uint8_t* out) {
    // Pixel a against pixel a + 1 (which exists), a word at a time: for 3-byte
    // pixels the word of a + 1 ends inside a + 2, byte by byte at the row's end.
    constexpr std::uint32_t kLowThree =
        std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;
    auto sameAsNext = [row, width](int a) {
        const std::uint8_t* p = row + a * N;
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        if constexpr (N == 4) {
            std::memcpy(&x, p, 4);
            std::memcpy(&y, p + 4, 4);
            return x == y;
        } else {
            if (a + 2 >= width) {
                return p[0] == p[3] && p[1] == p[4] && p[2] == p[5];
            }
            std::memcpy(&x, p, 4);
            std::memcpy(&y, p + 3, 4);
            return ((x ^ y) & kLowThree) == 0;
        }
    };
    int i = 0;
    while (i < width) {
        int run = 1;
        while (i + run < width && run < 128 && sameAsNext(i + run - 1)) {
            ++run;
        }
        if (run >= 2) {
            *out++ = static_cast<std::uint8_t>(0x80 | (run - 1));
            out = putPixels<N, Swap>(row + i * N, 1, out);
            i += run;
            continue;
        }
        const int start = i;
        int count = 0;
        while (i < width && count < 128 && !(i + 1 < width && sameAsNext(i))) {
            ++i;
            ++count;
        }
        *out++ = static_cast<std::uint8_t>(count - 1);
        out = putPixels<N, Swap>(row + start * N, count, out);
    }
    return out;
}

using RleRowFn = std::uint8_t* (*)(const std::uint8_t* row, int width, std::uint8_t* out);

// Packets straight from the image's rows where its layout allows, swapping
// red and blue on the way for RGB; from converted rows otherwise.
RleRowFn rleRowFor(PixelFormat rowFormat) {
    switch (rowFormat) {
        case PixelFormat::RGB8:
            return &rleRow<3, true>;
        case PixelFormat::RGBA8:
            return &rleRow<4, true>;
        case PixelFormat::BGRA8:
            return &rleRow<4, false>;
        default:
            return &rleRow<3, false>;
    }
}

// One row as the file holds it: raw, or as run-length packets.
class TgaRowCoder final : public detail::RowCoder {
  public:
    TgaRowCoder(const Image& image, PixelFormat rowFormat, bool rle, bool bottomFirst)
        : image_(image),
          rows_(image, rowFormat),
          packRow_(rle ? rleRowFor(rowFormat) : nullptr),
          bottomFirst_(bottomFirst) {}

    std::uint8_t* encode(int i, std::uint8_t* out) override {
        const std::uint8_t* row = rows_.row(bottomFirst_ ? image_.height - 1 - i : i);
        if (packRow_) {
            return packRow_(row, image_.width, out);
        }
        std::memcpy(out, row, rows_.rowBytes());
        return out + rows_.rowBytes();
    }

  private:
    const Image& image_;
    RowReader rows_;
    const RleRowFn packRow_;
    const bool bottomFirst_;
};

Status encode(const Image& image, const std::string& path, bool rle, PieceScheduler* scheduler) {
    if (image.width <= 0 || image.height <= 0) {
        return fail(ErrorCode::Corrupt, "image vide");
    }
    if (image.width > 65535 || image.height > 65535) {
        return fail(ErrorCode::TooLarge, "un fichier TGA est limité à 65535 pixels de côté");
    }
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
    out.u8(static_cast<std::uint8_t>((alpha ? 8 : 0) | (bottomFirst ? 0 : kTopOrigin)));

    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * bytes;
    // RGB rows need no conversion pass of their own: packets swap as they copy.
    const bool swapsItself =
        rle && (image.format == PixelFormat::RGB8 || image.format == PixelFormat::RGBA8);
    const PixelFormat rowFormat = swapsItself ? image.format : layout;
    if (!rle && image.format == rowFormat && image.stride == rowBytes) {
        out.bytes(image.allPixels().data(), rowBytes * static_cast<std::size_t>(image.height));
    } else {
        const detail::BandRows bandRows{rowBytes, rle ? rleRowBound(image.width, bytes) : rowBytes};
        const auto makeCoder = [&] {
            return std::make_unique<TgaRowCoder>(image, rowFormat, rle, bottomFirst);
        };
        if (Status written = detail::encodeBands(image, bandRows, scheduler, out, makeCoder);
            !written) {
            return written;
        }
    }
    // TGA 2.0 footer, with neither extension nor developer area.
    out.u32(0);
    out.u32(0);
    static constexpr char kSignature[] = "TRUEVISION-XFILE.";
    out.bytes(kSignature, sizeof kSignature);
    return out.finish();
}

}  // namespace

Status encodeTga(const Image& image, const EncodeOptions& /*options*/, const std::string& path,
                 RunContext& /*context*/) {
    return encode(image, path, false, nullptr);
}

Status encodeTgaRle(const Image& image, const EncodeOptions& /*options*/, const std::string& path,
                    RunContext& context) {
    return encode(image, path, true, context.pieces());
}

}  // namespace convertimg
