// PCX reading: 1-bit, 2-bit CGA, 4-bit planes or packed, 8-bit with its VGA
// palette, 24 and 32 bits in planes.
#include "core/ByteReader.h"
#include "core/HeaderCheck.h"
#include "owncodecs/OwnCodecs.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace convertimg {

namespace {

constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kVgaPaletteBytes = 769;  // 0x0C, then 256 RGB entries

struct PcxHeader {
    int version = 0;
    int encoding = 0;
    int bits = 0;  // per pixel and plane
    int planes = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::size_t bytesPerLine = 0;
};

Result<PcxHeader> readHeader(std::span<const std::uint8_t> file) {
    if (file.empty() || file[0] != 0x0A)
        return fail(ErrorCode::NotThisFormat, "signature PCX absente");
    if (file.size() < kHeaderBytes) return fail(ErrorCode::Truncated, "en-tête PCX incomplet");
    ByteReader r(file, 1);
    PcxHeader h;
    h.version = r.u8();
    h.encoding = r.u8();
    h.bits = r.u8();
    const int xmin = r.u16();
    const int ymin = r.u16();
    const int xmax = r.u16();
    const int ymax = r.u16();
    r.skip(4 + 48 + 1);  // resolution, 16-colour palette, reserved
    h.planes = r.u8();
    h.bytesPerLine = r.u16();
    if (h.encoding > 1)
        return fail(ErrorCode::Unsupported, "codage PCX " + std::to_string(h.encoding));
    if (xmax < xmin || ymax < ymin) return fail(ErrorCode::Corrupt, "fenêtre de l'image inversée");
    h.width = xmax - xmin + 1;
    h.height = ymax - ymin + 1;
    const bool known = (h.bits == 1 && h.planes >= 1 && h.planes <= 4) ||
                       (h.bits == 2 && h.planes == 1) || (h.bits == 4 && h.planes == 1) ||
                       (h.bits == 8 && (h.planes == 1 || h.planes == 3 || h.planes == 4));
    if (!known)
        return fail(ErrorCode::Unsupported,
                    std::to_string(h.planes) + " plan(s) de " + std::to_string(h.bits) + " bits");
    const std::uint64_t needed = (static_cast<std::uint64_t>(h.width) * h.bits + 7) / 8;
    if (h.bytesPerLine < needed) return fail(ErrorCode::Corrupt, "lignes plus courtes que l'image");
    return h;
}

// The planes of every line, one after the other, run-length decoded.
Status unpack(std::span<const std::uint8_t> data, const PcxHeader& h,
              std::vector<std::uint8_t>& out) {
    std::uint8_t* o = out.data();
    const std::size_t total = out.size();
    if (h.encoding == 0) {
        if (data.size() < total) return fail(ErrorCode::Truncated, "lignes PCX manquantes");
        std::memcpy(o, data.data(), total);
        return Ok{};
    }
    std::size_t pos = 0;
    std::size_t done = 0;
    while (done < total) {
        if (pos >= data.size()) return fail(ErrorCode::Truncated, "lignes PCX manquantes");
        const std::uint8_t b = data[pos++];
        if (b < 0xC0) {
            o[done++] = b;
            continue;
        }
        const std::size_t count = b & 0x3F;
        if (pos >= data.size()) return fail(ErrorCode::Truncated, "lignes PCX manquantes");
        if (count > total - done) return fail(ErrorCode::Corrupt, "plage RLE au-delà de l'image");
        std::memset(o + done, data[pos++], count);
        done += count;
    }
    return Ok{};
}

Image makeImage(const PcxHeader& h, PixelFormat format) {
    Image image;
    image.width = static_cast<int>(h.width);
    image.height = static_cast<int>(h.height);
    image.format = format;
    image.stride = static_cast<std::size_t>(image.width) * channelsOf(format);
    image.pixels.resize(image.stride * static_cast<std::size_t>(image.height));
    return image;
}

using Palette = std::array<std::uint8_t, 256 * 3>;  // RGB

Palette headerPalette(std::span<const std::uint8_t> file, const PcxHeader& h) {
    Palette p{};
    if (h.bits == 1 && h.planes == 1) {
        // Monochrome: black and white whatever the header holds.
        p[3] = p[4] = p[5] = 255;
    } else {
        std::memcpy(p.data(), file.data() + 16, 48);
    }
    return p;
}

Palette vgaPalette(std::span<const std::uint8_t> file, bool& found) {
    Palette p{};
    found = file.size() >= kHeaderBytes + kVgaPaletteBytes &&
            file[file.size() - kVgaPaletteBytes] == 0x0C;
    if (found) {
        std::memcpy(p.data(), file.data() + file.size() - 768, 768);
    } else {
        // No palette at the end: gray levels.
        for (int i = 0; i < 256; ++i)
            p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = static_cast<std::uint8_t>(i);
    }
    return p;
}

}  // namespace

Result<Image> decodePcx(std::span<const std::uint8_t> file, const DecodeLimits& limits) {
    auto header = readHeader(file);
    if (!header) return header.error();
    const PcxHeader& h = header.value();

    const std::uint64_t lineBytes = static_cast<std::uint64_t>(h.bytesPerLine) * h.planes;
    const bool indexed256 = h.bits == 8 && h.planes == 1;
    std::span<const std::uint8_t> data = file.subspan(kHeaderBytes);
    bool paletteFound = false;
    const Palette vga = indexed256 ? vgaPalette(file, paletteFound) : Palette{};
    if (paletteFound) data = data.first(data.size() - kVgaPaletteBytes);

    HeaderFacts facts;
    facts.width = h.width;
    facts.height = h.height;
    facts.channels = h.planes == 4 && h.bits == 8 ? 4 : 3;
    facts.availableBytes = data.size();
    if (h.width > 0 && h.height > 0) {
        const std::uint64_t packed =
            multiplySaturated(lineBytes, static_cast<std::uint64_t>(h.height));
        // Two encoded bytes give at most 63 decoded ones.
        facts.minDataBytes = h.encoding == 0 ? packed : packed / 63 * 2;
    }
    if (auto ok = checkHeader(facts, limits); !ok) return ok.error();

    std::vector<std::uint8_t> planes(static_cast<std::size_t>(lineBytes) *
                                     static_cast<std::size_t>(h.height));
    if (auto ok = unpack(data, h, planes); !ok) return ok.error();

    const int width = static_cast<int>(h.width);
    const std::size_t bpl = h.bytesPerLine;
    if (h.bits == 8 && h.planes >= 3) {
        const bool alpha = h.planes == 4;
        Image image = makeImage(h, alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8);
        const int channels = image.channels();
        for (int y = 0; y < image.height; ++y) {
            const std::uint8_t* line = planes.data() + lineBytes * static_cast<std::size_t>(y);
            std::uint8_t* out = image.pixels.data() + image.stride * static_cast<std::size_t>(y);
            for (int c = 0; c < channels; ++c) {
                const std::uint8_t* plane = line + bpl * static_cast<std::size_t>(c);
                for (int x = 0; x < width; ++x) out[x * channels + c] = plane[x];
            }
        }
        return image;
    }

    const Palette palette = indexed256 ? vga : headerPalette(file, h);
    Image image = makeImage(h, PixelFormat::RGB8);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* line = planes.data() + lineBytes * static_cast<std::size_t>(y);
        std::uint8_t* out = image.pixels.data() + image.stride * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x, out += 3) {
            unsigned index = 0;
            if (h.bits == 8) {
                index = line[x];
            } else if (h.bits == 1) {
                // One bit from each plane, plane 0 the lowest.
                for (int p = 0; p < h.planes; ++p)
                    index |= ((line[bpl * static_cast<std::size_t>(p) +
                                    static_cast<std::size_t>(x / 8)] >>
                               (7 - x % 8)) &
                              1u)
                             << p;
            } else {
                const int perByte = 8 / h.bits;
                const int shift = 8 - h.bits * (x % perByte + 1);
                index = (line[x / perByte] >> shift) & ((1u << h.bits) - 1);
            }
            std::memcpy(out, &palette[index * 3], 3);
        }
    }
    return image;
}

}  // namespace convertimg
