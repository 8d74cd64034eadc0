// PCX reading: 1-bit, 2-bit CGA, 4-bit planes or packed, 8-bit with its VGA
// palette, 24 and 32 bits in planes.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/pcx/PcxRle.h"
#include "convertimg/core/ByteReader.h"
#include "convertimg/core/HeaderCheck.h"
#include "convertimg/core/PieceScheduler.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/core/RowBands.h"
#include "convertimg/core/StreamReader.h"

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
    if (file.empty() || file[0] != 0x0A) {
        return fail(ErrorCode::NotThisFormat, "signature PCX absente");
    }
    if (file.size() < kHeaderBytes) {
        return fail(ErrorCode::Truncated, "en-tête PCX incomplet");
    }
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
    if (h.encoding > 1) {
        return fail(ErrorCode::Unsupported, "codage PCX " + std::to_string(h.encoding));
    }
    if (xmax < xmin || ymax < ymin) {
        return fail(ErrorCode::Corrupt, "fenêtre de l'image inversée");
    }
    h.width = xmax - xmin + 1;
    h.height = ymax - ymin + 1;
    const bool known = (h.bits == 1 && h.planes >= 1 && h.planes <= 4) ||
                       (h.bits == 2 && h.planes == 1) || (h.bits == 4 && h.planes == 1) ||
                       (h.bits == 8 && (h.planes == 1 || h.planes == 3 || h.planes == 4));
    if (!known) {
        return fail(ErrorCode::Unsupported,
                    std::to_string(h.planes) + " plan(s) de " + std::to_string(h.bits) + " bits");
    }
    const std::uint64_t needed = (static_cast<std::uint64_t>(h.width) * h.bits + 7) / 8;
    if (h.bytesPerLine < needed) {
        return fail(ErrorCode::Corrupt, "lignes plus courtes que l'image");
    }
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
        if (!encoded_) {
            return in_.read(out, size) == size ? Status(Ok{}) : missingLines();
        }
        std::size_t done = putRun(out, 0, size);  // a run the line before left
        while (done < size) {
            const auto data = in_.peek(2);
            if (data.empty() || (data.size() == 1 && data[0] >= 0xC0)) {
                return missingLines();
            }
            std::size_t pos = 0;
            while (done < size && pos < data.size()) {
                const std::size_t lone =
                    unpackLoneBytes(data.data() + pos, data.size() - pos, out + done, size - done);
                done += lone;
                pos += lone;
                if (done == size || pos == data.size()) {
                    break;
                }
                const std::uint8_t b = data[pos];
                if (b < 0xC0) {
                    out[done++] = b;
                    ++pos;
                    continue;
                }
                if (pos + 1 == data.size()) {
                    break;  // its value is not read yet
                }
                runLeft_ = b & 0x3F;
                runValue_ = data[pos + 1];
                pos += 2;
                done = putRun(out, done, size);
            }
            in_.advance(pos);
        }
        return Ok{};
    }
    // True when a run went on past the last line.
    bool overran() const { return runLeft_ != 0; }
    // Where the next line begins.
    LineStart where() const { return LineStart{in_.position(), runLeft_, runValue_}; }

  private:
    // As much of the current run as the line has room for, at `out` + `done`
    // of a line of `size`; returns where the line is then. Runs are short, and
    // a call to memset cost more than the words written here.
    std::size_t putRun(std::uint8_t* out, std::size_t done, std::size_t size) {
        const std::size_t n = std::min(runLeft_, size - done);
        if (size - done < 64) {
            std::memset(out + done, runValue_, n);
        } else {
            const std::uint64_t repeated = runValue_ * detail::kEveryByte;
            for (std::size_t k = 0; k < n; k += 8) {
                std::memcpy(out + done + k, &repeated, 8);
            }
        }
        runLeft_ -= n;
        return done + n;
    }

    StreamReader in_;
    bool encoded_;
    std::size_t runLeft_;
    std::uint8_t runValue_;
};

// What a chunk of run-length data decodes to, for either way it may begin:
// with a code [0], or with the value of a run whose count ended the chunk
// before [1].
struct ChunkCount {
    std::uint64_t decoded[2] = {0, 0};
    bool spills[2] = {false, false};  // its last count's value is the next chunk's first byte
};

ChunkCount countChunk(const std::uint8_t* data, std::size_t size) {
    ChunkCount count;
    std::size_t pos[2] = {0, 1};
    const auto step = [&](std::size_t& at, std::uint64_t& decoded) {
        const std::uint8_t b = data[at];
        if (b < 0xC0) {
            ++decoded;
            ++at;
            return;
        }
        decoded += b & 0x3F;
        at += 2;
    };
    // The two ways meet after a few codes (at the first byte below 0xC0 that
    // both read as a code); from there on they are one.
    while (pos[0] != pos[1] && pos[0] < size && pos[1] < size) {
        const int s = pos[0] < pos[1] ? 0 : 1;
        step(pos[s], count.decoded[s]);
    }
    if (pos[0] == pos[1]) {
        std::uint64_t shared = 0;
        std::size_t at = pos[0];
        while (at < size) {
            step(at, shared);
        }
        pos[0] = pos[1] = at;
        count.decoded[0] += shared;
        count.decoded[1] += shared;
    }
    for (int s = 0; s < 2; ++s) {
        while (pos[s] < size) {
            step(pos[s], count.decoded[s]);
        }
        count.spills[s] = pos[s] > size;
    }
    return count;
}

// Where to look for a band's first line: from `from`, which begins the
// `decoded`-th byte of the lines, on to their `target`-th byte.
struct LineSeek {
    LineStart from;
    std::uint64_t decoded = 0;
    std::uint64_t target = 0;
};

// Where each band's lines are looked for, the bands' rows counted from
// `firstRow`, which begins at `from`. Run-length data is cut into chunks that
// every free worker counts at once; the counts, added in order, say which
// chunk each band begins in, and whether the lines are all there: missing
// ones fail as when the lines are decoded one after another. (A count that
// ends the data is counted as if its value followed: the band that decodes it
// finds the lines missing then.)
Result<std::vector<LineSeek>> bandSeeks(const InputFile& file, const PcxHeader& h,
                                        std::uint64_t dataEnd, const RowBands& bands, int firstRow,
                                        const LineStart& from, const DecodeLimits& limits,
                                        RunContext& context) {
    const std::uint64_t lineBytes = h.lineBytes();
    const std::uint64_t base = lineBytes * static_cast<std::uint64_t>(firstRow);
    std::vector<LineSeek> seeks(bands.count(), LineSeek{from, base, 0});
    for (std::size_t k = 0; k < seeks.size(); ++k) {
        seeks[k].target = base + lineBytes * static_cast<std::uint64_t>(bands.first(k));
    }
    if (h.encoding == 0 || bands.count() < 2) {
        return seeks;
    }
    // Chunks of an eighth of a band's decoded bytes: a photograph packs about
    // four to one, so that a band is looked for within one chunk or two.
    const std::size_t chunkBytes = std::max<std::size_t>(1, limits.bandBytes / 8);
    const std::uint64_t dataBytes = dataEnd - std::min(from.offset, dataEnd);
    const auto chunks = static_cast<std::size_t>((dataBytes + chunkBytes - 1) / chunkBytes);
    const auto chunkAt = [&](std::size_t c) {
        return from.offset + chunkBytes * static_cast<std::uint64_t>(c);
    };
    std::vector<ChunkCount> counts(chunks);
    // Groups of chunks as one piece of work each.
    const RowBands groups(static_cast<int>(chunks), chunkBytes, 8 * chunkBytes);
    const Status counted =
        forEachBand(context.pieces(), groups, [&](std::size_t, int first, int last) {
            std::vector<std::uint8_t> chunk(chunkBytes);
            for (int c = first; c < last; ++c) {
                const std::uint64_t offset = chunkAt(static_cast<std::size_t>(c));
                const auto size =
                    static_cast<std::size_t>(std::min<std::uint64_t>(chunkBytes, dataEnd - offset));
                const std::size_t got = file.readAt(offset, {chunk.data(), size});
                counts[static_cast<std::size_t>(c)] = countChunk(chunk.data(), got);
            }
            return Status(Ok{});
        });
    if (!counted) {
        return counted.error();
    }
    std::uint64_t decoded = base + from.runLeft;
    bool value = false;  // the chunk begins with the value of the one before's last count
    std::size_t band = 1;
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::uint64_t next = decoded + counts[c].decoded[value];
        for (; band < seeks.size() && seeks[band].target < next; ++band) {
            seeks[band] =
                LineSeek{LineStart{chunkAt(c) + (value ? 1 : 0)}, decoded, seeks[band].target};
        }
        decoded = next;
        value = counts[c].spills[value];
    }
    if (decoded < lineBytes * static_cast<std::uint64_t>(h.height)) {
        return missingLines();
    }
    return seeks;
}

// A band's first line: from the seek's start, one code after another
// (counted, not decoded) to the one that holds the target byte.
LineStart seekLine(const InputFile& file, const PcxHeader& h, std::uint64_t dataEnd,
                   const LineSeek& seek) {
    if (h.encoding == 0) {
        return LineStart{kHeaderBytes + seek.target};
    }
    const LineStart& from = seek.from;
    if (seek.target < seek.decoded + from.runLeft) {
        return LineStart{from.offset,
                         static_cast<std::size_t>(seek.decoded + from.runLeft - seek.target),
                         from.runValue};
    }
    StreamReader in(file, from.offset, dataEnd);
    for (std::uint64_t produced = seek.decoded + from.runLeft;;) {
        const std::uint64_t at = in.position();
        const auto data = in.peek(2);
        // Data that ends early is the band decoder's to report.
        if (data.empty() || (data.size() == 1 && data[0] >= 0xC0)) {
            return LineStart{at};
        }
        if (data[0] < 0xC0) {
            if (produced == seek.target) {
                return LineStart{at};
            }
            ++produced;
            in.advance(1);
            continue;
        }
        const std::uint64_t length = data[0] & 0x3F;
        if (seek.target < produced + length) {
            if (seek.target == produced) {
                return LineStart{at};
            }
            return LineStart{at + 2, static_cast<std::size_t>(produced + length - seek.target),
                             data[1]};
        }
        produced += length;
        in.advance(2);
    }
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
        for (int i = 0; i < 256; ++i) {
            p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = static_cast<std::uint8_t>(i);
        }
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
        if (h_.bits == 8 && h_.planes == 3) {
            return interleave<3>(line, out, width);
        }
        if (h_.bits == 8 && h_.planes == 4) {
            return interleave<4>(line, out, width);
        }
        for (int x = 0; x < width; ++x, out += 3) {
            std::memcpy(out, &palette_[std::size_t{indexAt(line, x)} * 3], 3);
        }
    }

  private:
    // 24 or 32 bits: one plane a channel.
    template <int Channels>
    void interleave(const std::uint8_t* line, std::uint8_t* out, int width) const {
        const std::uint8_t* plane[Channels];
        for (int c = 0; c < Channels; ++c) {
            plane[c] = line + h_.bytesPerLine * static_cast<std::size_t>(c);
        }
        for (int x = 0; x < width; ++x, out += Channels) {
            for (int c = 0; c < Channels; ++c) {
                out[c] = plane[c][x];
            }
        }
    }

    unsigned indexAt(const std::uint8_t* line, int x) const {
        if (h_.bits == 8) {
            return line[x];
        }
        if (h_.bits == 1) {
            // One bit from each plane, plane 0 the lowest.
            unsigned index = 0;
            for (int p = 0; p < h_.planes; ++p) {
                index |= ((line[h_.bytesPerLine * static_cast<std::size_t>(p) +
                                static_cast<std::size_t>(x / 8)] >>
                           (7 - x % 8)) &
                          1u)
                         << p;
            }
            return index;
        }
        const int perByte = 8 / h_.bits;
        const int shift = 8 - h_.bits * (x % perByte + 1);
        return (line[x / perByte] >> shift) & ((1u << h_.bits) - 1);
    }

    const PcxHeader& h_;
    Palette palette_;
};

// Lines [first, last) through `unpacker`, which `planes` holds one line of.
Status readLines(LineUnpacker& unpacker, std::vector<std::uint8_t>& planes, const RowMaker& maker,
                 Image& image, int first, int last) {
    for (int y = first; y < last; ++y) {
        if (auto ok = unpacker.next(planes.data(), planes.size()); !ok) {
            return ok.error();
        }
        maker.make(planes.data(), image.row(y), image.width);
    }
    return Ok{};
}

// After the image's last line no run may be left.
Status finish(const LineUnpacker& unpacker) {
    if (unpacker.overran()) {
        return fail(ErrorCode::Corrupt, "plage RLE au-delà de l'image");
    }
    return Ok{};
}

// Every line: band after band on the calling thread while no worker is free
// to share them (finding run-length bands costs a pass of its own), then the
// bands left on every free worker. Raw lines are shared from the first band.
Status readAllLines(const InputFile& file, const PcxHeader& h, std::uint64_t dataEnd,
                    const RowMaker& maker, Image& image, const DecodeLimits& limits,
                    RunContext& context) {
    const bool encoded = h.encoding == 1;
    const auto lineBytes = static_cast<std::size_t>(h.lineBytes());
    const RowBands bands(image.height, image.stride, limits.bandBytes);
    LineUnpacker unpacker(file, LineStart{}, dataEnd, encoded);
    std::vector<std::uint8_t> planes(lineBytes);
    std::size_t k = 0;
    for (; k < bands.count(); ++k) {
        if (context.pieces() && bands.count() - k >= 2 &&
            (!encoded || context.pieces()->helpersIdle())) {
            break;
        }
        if (Status read = readLines(unpacker, planes, maker, image, bands.first(k), bands.last(k));
            !read) {
            return read;
        }
    }
    if (k == bands.count()) {
        return finish(unpacker);
    }
    const int done = bands.first(k);
    const RowBands rest(image.height - done, image.stride, limits.bandBytes);
    const auto seeks = bandSeeks(file, h, dataEnd, rest, done, unpacker.where(), limits, context);
    if (!seeks) {
        return seeks.error();
    }
    return forEachBand(context.pieces(), rest, [&](std::size_t j, int first, int last) -> Status {
        LineUnpacker band(file, seekLine(file, h, dataEnd, seeks.value()[j]), dataEnd, encoded);
        std::vector<std::uint8_t> bandPlanes(lineBytes);
        Status read = readLines(band, bandPlanes, maker, image, done + first, done + last);
        if (read && done + last == image.height) {
            return finish(band);
        }
        return read;
    });
}

}  // namespace

Result<Image> decodePcx(const InputFile& file, const DecodeLimits& limits, RunContext& context) {
    std::array<std::uint8_t, kHeaderBytes> headBytes{};
    const std::span<const std::uint8_t> head(headBytes.data(), file.readAt(0, headBytes));
    auto header = readHeader(head);
    if (!header) {
        return header.error();
    }
    const PcxHeader& h = header.value();
    const bool indexed256 = h.bits == 8 && h.planes == 1;
    bool paletteFound = false;
    const Palette vga = indexed256 ? vgaPalette(file, paletteFound) : Palette{};
    const std::uint64_t dataEnd = file.size() - (paletteFound ? kVgaPaletteBytes : 0);
    if (auto ok = checkHeader(factsOf(h, dataEnd), limits); !ok) {
        return ok.error();
    }

    const bool planar = h.bits == 8 && h.planes >= 3;
    const PixelFormat format = planar && h.planes == 4 ? PixelFormat::RGBA8 : PixelFormat::RGB8;
    // Every row gets written.
    Image image =
        context.imageForBands(static_cast<int>(h.width), static_cast<int>(h.height), format);
    const RowMaker maker(h, indexed256 ? vga : headerPalette(head, h));
    const Status read = readAllLines(file, h, dataEnd, maker, image, limits, context);
    if (!read) {
        return read.error();
    }
    return image;
}

}  // namespace convertimg
