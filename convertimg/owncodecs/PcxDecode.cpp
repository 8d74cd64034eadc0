// PCX reading: 1-bit, 2-bit CGA, 4-bit planes or packed, 8-bit with its VGA
// palette, 24 and 32 bits in planes.
#include "convertimg/core/ByteReader.h"
#include "convertimg/core/HeaderCheck.h"
#include "convertimg/core/PieceScheduler.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/core/RowBands.h"
#include "convertimg/core/StreamReader.h"
#include "convertimg/owncodecs/OwnCodecs.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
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

// Where the decoding of a line begins: the offset of its first code, and what
// is left of a run that an earlier line began.
struct LineStart {
    std::uint64_t offset = kHeaderBytes;
    std::size_t runLeft = 0;
    std::uint8_t runValue = 0;
};

// The planes of each line, one line at a time, run-length decoded. A run may
// go on into the next line, not past the image.
class LineUnpacker {
  public:
    LineUnpacker(const InputFile& file, const LineStart& start, std::uint64_t end, bool encoded)
        : in_(file, start.offset, end),
          encoded_(encoded),
          runLeft_(start.runLeft),
          runValue_(start.runValue) {}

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
    std::size_t runLeft_;
    std::uint8_t runValue_;
};

// Where each band's first line begins. Run-length data is read once through,
// counting the bytes each code gives without writing them; it fails where
// decoding the lines one after another would fail for want of data.
Result<std::vector<LineStart>> bandStarts(const InputFile& file, const PcxHeader& h,
                                          std::uint64_t dataEnd, const RowBands& bands) {
    std::vector<LineStart> starts(bands.count());
    const std::uint64_t lineBytes = h.lineBytes();
    if (h.encoding == 0 || bands.count() < 2) {
        for (std::size_t k = 0; k < starts.size(); ++k)
            starts[k].offset =
                kHeaderBytes + lineBytes * static_cast<std::uint64_t>(bands.first(k));
        return starts;
    }
    const std::uint64_t total = lineBytes * static_cast<std::uint64_t>(h.height);
    std::size_t band = 1;
    std::uint64_t boundary = lineBytes * static_cast<std::uint64_t>(bands.first(band));
    std::uint64_t produced = 0;  // decoded bytes before the next code
    StreamReader in(file, kHeaderBytes, dataEnd);
    while (produced < total) {
        const std::uint64_t base = in.position();
        const auto data = in.peek(StreamReader::kBufferBytes);
        if (data.empty() || (data.size() == 1 && data[0] >= 0xC0)) return missingLines();
        std::size_t pos = 0;
        while (pos < data.size() && produced < total) {
            const std::uint8_t b = data[pos];
            std::uint64_t length = 1;
            std::size_t codeBytes = 1;
            if (b >= 0xC0) {
                if (pos + 1 == data.size()) break;  // its value is not read yet
                length = b & 0x3F;
                codeBytes = 2;
            }
            // A band begins at this code, or inside its run (a short band may
            // begin twice inside one run).
            while (boundary < produced + length) {
                LineStart& start = starts[band];
                if (boundary == produced) {
                    start.offset = base + pos;
                } else {
                    start.offset = base + pos + codeBytes;
                    start.runLeft = static_cast<std::size_t>(produced + length - boundary);
                    start.runValue = data[pos + 1];
                }
                boundary = ++band < bands.count()
                               ? lineBytes * static_cast<std::uint64_t>(bands.first(band))
                               : std::numeric_limits<std::uint64_t>::max();
            }
            produced += length;
            pos += codeBytes;
        }
        in.advance(pos);
    }
    return starts;
}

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

// The colours of one line's planes into one row of pixels.
class RowMaker {
  public:
    RowMaker(const PcxHeader& h, const Palette& palette) : h_(h), palette_(palette) {}

    void make(const std::uint8_t* line, std::uint8_t* out, int width) const {
        if (h_.bits == 8 && h_.planes == 3) return interleave<3>(line, out, width);
        if (h_.bits == 8 && h_.planes == 4) return interleave<4>(line, out, width);
        for (int x = 0; x < width; ++x, out += 3)
            std::memcpy(out, &palette_[std::size_t{indexAt(line, x)} * 3], 3);
    }

  private:
    // 24 or 32 bits: one plane a channel.
    template <int Channels>
    void interleave(const std::uint8_t* line, std::uint8_t* out, int width) const {
        const std::uint8_t* plane[Channels];
        for (int c = 0; c < Channels; ++c)
            plane[c] = line + h_.bytesPerLine * static_cast<std::size_t>(c);
        for (int x = 0; x < width; ++x, out += Channels)
            for (int c = 0; c < Channels; ++c) out[c] = plane[c][x];
    }

    unsigned indexAt(const std::uint8_t* line, int x) const {
        if (h_.bits == 8) return line[x];
        if (h_.bits == 1) {
            // One bit from each plane, plane 0 the lowest.
            unsigned index = 0;
            for (int p = 0; p < h_.planes; ++p)
                index |= ((line[h_.bytesPerLine * static_cast<std::size_t>(p) +
                                static_cast<std::size_t>(x / 8)] >>
                           (7 - x % 8)) &
                          1u)
                         << p;
            return index;
        }
        const int perByte = 8 / h_.bits;
        const int shift = 8 - h_.bits * (x % perByte + 1);
        return (line[x / perByte] >> shift) & ((1u << h_.bits) - 1);
    }

    const PcxHeader& h_;
    Palette palette_;
};

// Lines [first, last) from `start`; after the image's last line no run may be left.
Status readLines(const InputFile& file, const PcxHeader& h, std::uint64_t dataEnd,
                 const LineStart& start, const RowMaker& maker, Image& image, int first, int last) {
    LineUnpacker unpacker(file, start, dataEnd, h.encoding == 1);
    std::vector<std::uint8_t> planes(static_cast<std::size_t>(h.lineBytes()));
    for (int y = first; y < last; ++y) {
        if (auto ok = unpacker.next(planes.data(), planes.size()); !ok) return ok.error();
        maker.make(planes.data(), image.row(y), image.width);
    }
    if (last == image.height && unpacker.overran())
        return fail(ErrorCode::Corrupt, "plage RLE au-delà de l'image");
    return Ok{};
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
    // Bands of lines on the run's workers; run-length data is split only when
    // some are free to share it, as finding the bands costs a pass of its own.
    const bool split = limits.pieces && (h.encoding == 0 || limits.pieces->helpersIdle());
    const RowBands bands(image.height, image.stride,
                         split ? limits.bandBytes : std::numeric_limits<std::size_t>::max());
    const auto starts = bandStarts(file, h, dataEnd, bands);
    if (!starts) return starts.error();
    const RowMaker maker(h, indexed256 ? vga : headerPalette(head, h));
    const Status read = forEachBand(limits.pieces, bands, [&](std::size_t k, int first, int last) {
        return readLines(file, h, dataEnd, starts.value()[k], maker, image, first, last);
    });
    if (!read) return read.error();
    return image;
}

}  // namespace convertimg
