// PCX reading: 1-bit, 2-bit CGA, 4-bit planes or packed, 8-bit with its VGA
// palette, 24 and 32 bits in planes.
#include "convertimg/core/ByteReader.h"
#include "convertimg/core/HeaderCheck.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/core/StreamReader.h"
#include "convertimg/owncodecs/OwnCodecs.h"

#include <algorithm>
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

    // Bytes of one line, its planes one after another.
    std::uint64_t lineBytes() const {
        return static_cast<std::uint64_t>(bytesPerLine) * static_cast<std::uint64_t>(planes);
    }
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

Error missingLines() {
    return fail(ErrorCode::Truncated, "lignes PCX manquantes");
}

// The planes of each line, one line at a time, run-length decoded. A run may
// go on into the next line, not past the image.
class LineUnpacker {
  public:
    LineUnpacker(const InputFile& file, std::uint64_t begin, std::uint64_t end, bool encoded)
        : in_(file, begin, end), encoded_(encoded) {}

    Status next(std::uint8_t* out, std::size_t size) {
        if (!encoded_) return in_.read(out, size) == size ? Status(Ok{}) : missingLines();
        std::size_t done = 0;
        while (done < size) {
            if (runLeft_ != 0) {
                const std::size_t n = std::min(runLeft_, size - done);
                std::memset(out + done, runValue_, n);
                done += n;
                runLeft_ -= n;
                continue;
            }
            const auto data = in_.peek(2);
            if (data.empty() || (data.size() == 1 && data[0] >= 0xC0)) return missingLines();
            std::size_t pos = 0;
            while (done < size && pos < data.size()) {
                const std::uint8_t b = data[pos];
                if (b < 0xC0) {
                    out[done++] = b;
                    ++pos;
                    continue;
                }
                if (pos + 1 == data.size()) break;  // its value is not read yet
                runLeft_ = b & 0x3F;
                runValue_ = data[pos + 1];
                pos += 2;
                const std::size_t n = std::min(runLeft_, size - done);
                std::memset(out + done, runValue_, n);
                done += n;
                runLeft_ -= n;
            }
            in_.advance(pos);
        }
        return Ok{};
    }
    // True when a run went on past the last line.
    bool overran() const { return runLeft_ != 0; }

  private:
    StreamReader in_;
    bool encoded_;
    std::size_t runLeft_ = 0;
    std::uint8_t runValue_ = 0;
};

using Palette = std::array<std::uint8_t, 256 * 3>;  // RGB

Palette headerPalette(std::span<const std::uint8_t> head, const PcxHeader& h) {
    Palette p{};
    if (h.bits == 1 && h.planes == 1) {
        // Monochrome: black and white whatever the header holds.
        p[3] = p[4] = p[5] = 255;
    } else {
        std::memcpy(p.data(), head.data() + 16, 48);
    }
    return p;
}

Palette vgaPalette(const InputFile& file, bool& found) {
    Palette p{};
    std::array<std::uint8_t, kVgaPaletteBytes> tail{};
    found = file.size() >= kHeaderBytes + kVgaPaletteBytes &&
            file.readExactly(file.size() - kVgaPaletteBytes, tail) && tail[0] == 0x0C;
    if (found) {
        std::memcpy(p.data(), tail.data() + 1, 768);
    } else {
        // No palette at the end: gray levels.
        for (int i = 0; i < 256; ++i)
            p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = static_cast<std::uint8_t>(i);
    }
    return p;
}

HeaderFacts factsOf(const PcxHeader& h, std::uint64_t dataEnd) {
    HeaderFacts facts{.width = h.width,
                      .height = h.height,
                      .channels = h.planes == 4 && h.bits == 8 ? 4 : 3,
                      .availableBytes = dataEnd - kHeaderBytes};
    if (h.width > 0 && h.height > 0) {
        const std::uint64_t packed =
            multiplySaturated(h.lineBytes(), static_cast<std::uint64_t>(h.height));
        // Two encoded bytes give at most 63 decoded ones.
        facts.minDataBytes = h.encoding == 0 ? packed : packed / 63 * 2;
    }
    return facts;
}

// Reads the lines one by one into `planes`, refusing a run that goes on past the last.
class Lines {
  public:
    Lines(const InputFile& file, const PcxHeader& h, std::uint64_t dataEnd)
        : unpacker_(file, kHeaderBytes, dataEnd, h.encoding == 1),
          planes_(static_cast<std::size_t>(h.lineBytes())) {}

    Status next() { return unpacker_.next(planes_.data(), planes_.size()); }
    const std::uint8_t* planes() const { return planes_.data(); }
    Status finish() const {
        if (unpacker_.overran()) return fail(ErrorCode::Corrupt, "plage RLE au-delà de l'image");
        return Ok{};
    }

  private:
    LineUnpacker unpacker_;
    std::vector<std::uint8_t> planes_;
};

// 24 or 32 bits: one plane a channel.
Status readPlanarRows(Lines& lines, const PcxHeader& h, Image& image) {
    const int channels = image.channels();
    for (int y = 0; y < image.height; ++y) {
        if (auto ok = lines.next(); !ok) return ok.error();
        std::uint8_t* out = image.row(y);
        for (int c = 0; c < channels; ++c) {
            const std::uint8_t* plane =
                lines.planes() + h.bytesPerLine * static_cast<std::size_t>(c);
            for (int x = 0; x < image.width; ++x) out[x * channels + c] = plane[x];
        }
    }
    return lines.finish();
}

unsigned indexAt(const std::uint8_t* line, const PcxHeader& h, int x) {
    if (h.bits == 8) return line[x];
    if (h.bits == 1) {
        // One bit from each plane, plane 0 the lowest.
        unsigned index = 0;
        for (int p = 0; p < h.planes; ++p)
            index |= ((line[h.bytesPerLine * static_cast<std::size_t>(p) +
                            static_cast<std::size_t>(x / 8)] >>
                       (7 - x % 8)) &
                      1u)
                     << p;
        return index;
    }
    const int perByte = 8 / h.bits;
    const int shift = 8 - h.bits * (x % perByte + 1);
    return (line[x / perByte] >> shift) & ((1u << h.bits) - 1);
}

Status readIndexedRows(Lines& lines, const PcxHeader& h, const Palette& palette, Image& image) {
    for (int y = 0; y < image.height; ++y) {
        if (auto ok = lines.next(); !ok) return ok.error();
        std::uint8_t* out = image.row(y);
        for (int x = 0; x < image.width; ++x, out += 3)
            std::memcpy(out, &palette[std::size_t{indexAt(lines.planes(), h, x)} * 3], 3);
    }
    return lines.finish();
}

}  // namespace

Result<Image> decodePcx(const InputFile& file, const DecodeLimits& limits) {
    std::array<std::uint8_t, kHeaderBytes> headBytes{};
    const std::span<const std::uint8_t> head(headBytes.data(), file.readAt(0, headBytes));
    auto header = readHeader(head);
    if (!header) return header.error();
    const PcxHeader& h = header.value();
    const bool indexed256 = h.bits == 8 && h.planes == 1;
    bool paletteFound = false;
    const Palette vga = indexed256 ? vgaPalette(file, paletteFound) : Palette{};
    const std::uint64_t dataEnd = file.size() - (paletteFound ? kVgaPaletteBytes : 0);
    if (auto ok = checkHeader(factsOf(h, dataEnd), limits); !ok) return ok.error();

    const bool planar = h.bits == 8 && h.planes >= 3;
    const PixelFormat format = planar && h.planes == 4 ? PixelFormat::RGBA8 : PixelFormat::RGB8;
    // Every row gets written.
    Image image = uninitialisedImage(static_cast<int>(h.width), static_cast<int>(h.height), format);
    Lines lines(file, h, dataEnd);
    const Status read =
        planar ? readPlanarRows(lines, h, image)
               : readIndexedRows(lines, h, indexed256 ? vga : headerPalette(head, h), image);
    if (!read) return read.error();
    return image;
}

}  // namespace convertimg
