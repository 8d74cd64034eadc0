// TGA reading: colour-mapped, true-colour and gray (with or without alpha),
// raw or run-length (types 1, 2, 3, 9, 10, 11), 8 to 32 bits, all four origins.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/PaletteEntries.h"
#include "convertimg/core/ByteOrder.h"
#include "convertimg/core/ByteReader.h"
#include "convertimg/core/HeaderCheck.h"
#include "convertimg/core/PieceScheduler.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/core/RowBands.h"
#include "convertimg/core/StreamReader.h"

namespace convertimg {

namespace {

constexpr std::size_t kHeaderBytes = 18;

struct TgaHeader {
    int idLength = 0;
    int mapType = 0;
    int type = 0;
    int mapFirst = 0;
    int mapLength = 0;
    int mapBits = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bits = 0;
    int alphaBits = 0;
    bool rightToLeft = false;
    bool topDown = false;

    bool rle() const { return type >= 9; }
    int kind() const { return type & 7; }  // 1 mapped, 2 true colour, 3 gray
    std::size_t mapEntryBytes() const { return static_cast<std::size_t>((mapBits + 7) / 8); }
    // The map's entries that an 8-bit index can reach.
    detail::PaletteEntries mapEntries() const {
        return {static_cast<unsigned>(mapFirst),
                static_cast<unsigned>(std::clamp(256 - mapFirst, 0, mapLength))};
    }
    std::size_t mapOffset() const { return kHeaderBytes + static_cast<std::size_t>(idLength); }
    std::size_t dataOffset() const {
        return mapOffset() +
               (mapType == 1 ? mapEntryBytes() * static_cast<std::size_t>(mapLength) : 0);
    }
    std::size_t pixelBytes() const { return static_cast<std::size_t>((bits + 7) / 8); }
    // 32-bit colour and 16-bit gray (gray, then alpha) carry alpha only when
    // the descriptor gives alpha bits; otherwise that byte is padding.
    bool alpha() const {
        const bool alphaByte = (kind() == 2 && bits == 32) || (kind() == 3 && bits == 16);
        return (alphaByte && alphaBits > 0) || (kind() == 1 && mapBits == 32);
    }
    PixelFormat format() const {
        if (kind() == 3) {
            return alpha() ? PixelFormat::GrayAlpha8 : PixelFormat::Gray8;
        }
        return alpha() ? PixelFormat::BGRA8 : PixelFormat::BGR8;
    }
};

Result<TgaHeader> parseHeader(std::span<const std::uint8_t> file) {
    if (file.size() < kHeaderBytes) {
        return fail(ErrorCode::Truncated, "en-tête TGA incomplet");
    }
    ByteReader r(file);
    TgaHeader h;
    h.idLength = r.u8();
    h.mapType = r.u8();
    h.type = r.u8();
    h.mapFirst = r.u16();
    h.mapLength = r.u16();
    h.mapBits = r.u8();
    r.skip(4);  // origin on screen
    h.width = r.u16();
    h.height = r.u16();
    h.bits = r.u8();
    const int descriptor = r.u8();
    h.alphaBits = descriptor & 0x0F;
    h.rightToLeft = (descriptor & 0x10) != 0;
    h.topDown = (descriptor & 0x20) != 0;

    switch (h.type) {
        case 1:
        case 2:
        case 3:
        case 9:
        case 10:
        case 11:
            break;
        case 0:
            return fail(ErrorCode::Corrupt, "fichier TGA sans image");
        default:
            return fail(ErrorCode::Unsupported, "type TGA " + std::to_string(h.type));
    }
    if (h.mapType > 1) {
        return fail(ErrorCode::NotThisFormat, "type de palette TGA inconnu");
    }
    const bool bitsOk = h.kind() == 1 ? h.bits == 8
                        : h.kind() == 2
                            ? (h.bits == 15 || h.bits == 16 || h.bits == 24 || h.bits == 32)
                            : (h.bits == 8 || h.bits == 16);
    if (!bitsOk) {
        return fail(ErrorCode::Unsupported, "profondeur de " + std::to_string(h.bits) + " bits");
    }
    if (h.kind() == 1) {
        if (h.mapType != 1 || h.mapLength == 0) {
            return fail(ErrorCode::Corrupt, "palette absente");
        }
        if (h.mapBits != 15 && h.mapBits != 16 && h.mapBits != 24 && h.mapBits != 32) {
            return fail(ErrorCode::Unsupported,
                        "palette de " + std::to_string(h.mapBits) + " bits");
        }
    }
    return h;
}

HeaderFacts factsOf(const TgaHeader& h, std::uint64_t fileSize) {
    const std::uint64_t pixels = multiplySaturated(static_cast<std::uint64_t>(h.width),
                                                   static_cast<std::uint64_t>(h.height));
    // A run packet of 1 + pixelBytes bytes gives at most 128 pixels.
    return HeaderFacts{
        .width = h.width,
        .height = h.height,
        .channels = channelsOf(h.format()),
        .minDataBytes = h.rle() ? pixels / 128 * (1 + h.pixelBytes())
                                : multiplySaturated(pixels, h.pixelBytes()),
        .availableBytes = fileSize - h.dataOffset(),
    };
}

// Pixel values of the file (after the colour map is applied) as B, G, R, A.
using Bgra = std::array<std::uint8_t, 4>;

Bgra fromBits(const std::uint8_t* p, int bits, bool keepAlpha) {
    switch (bits) {
        case 15:
        case 16: {
            // Five bits per colour; the top bit is not read as alpha (writers disagree).
            const unsigned v = loadLittle16(p);
            auto scale = [](unsigned c) { return static_cast<std::uint8_t>((c << 3) | (c >> 2)); };
            return {scale(v & 31), scale((v >> 5) & 31), scale((v >> 10) & 31), 255};
        }
        case 24:
            return {p[0], p[1], p[2], 255};
        default:
            return {p[0], p[1], p[2], keepAlpha ? p[3] : std::uint8_t{255}};
    }
}

// The colour map as BGRA (indices beyond its entries are refused as they
// come); empty for other kinds.
Result<std::vector<Bgra>> readColourMap(const InputFile& file, const TgaHeader& h) {
    std::vector<Bgra> map;
    if (h.kind() != 1) {
        return map;
    }
    map.assign(256, Bgra{0, 0, 0, 255});
    const std::size_t entryBytes = h.mapEntryBytes();
    const auto entries = static_cast<int>(h.mapEntries().count);
    std::vector<std::uint8_t> stored(entryBytes * static_cast<std::size_t>(entries));
    if (!file.readExactly(h.mapOffset(), stored)) {
        return fail(ErrorCode::Truncated, "palette TGA incomplète");
    }
    for (int i = 0; i < entries; ++i) {
        map[static_cast<std::size_t>(h.mapFirst) + static_cast<std::size_t>(i)] =
            fromBits(stored.data() + entryBytes * static_cast<std::size_t>(i), h.mapBits, true);
    }
    return map;
}

// Writes file pixels one after another into the image, in stored order (which
// the image's bottomUp accounts for).
class PixelSink {
  public:
    // From the stored pixel `first` on.
    PixelSink(const TgaHeader& h, const std::vector<Bgra>& map, Image& image, std::uint64_t first)
        : h_(h),
          map_(map),
          entries_(h.mapEntries()),
          alpha_(h.alpha()),
          outBytes_(static_cast<std::size_t>(image.channels())),
          out_(image.pixels.data() + first * outBytes_) {}

    void put(const std::uint8_t* p) {
        if (h_.kind() == 3) {
            *out_++ = p[0];
            if (alpha_) {
                *out_++ = p[1];
            }
            return;
        }
        if (h_.kind() == 1) {
            held_ &= entries_.holds(p[0]);
        }
        const Bgra c = h_.kind() == 1 ? map_[p[0]] : fromBits(p, h_.bits, alpha_);
        std::memcpy(out_, c.data(), outBytes_);
        out_ += outBytes_;
    }
    // Whether every index put so far is in the colour map.
    Status held() const {
        if (!held_) {
            return detail::indexPastPalette();
        }
        return Ok{};
    }

  private:
    const TgaHeader& h_;
    const std::vector<Bgra>& map_;
    detail::PaletteEntries entries_;
    bool held_ = true;
    bool alpha_;
    std::size_t outBytes_;
    std::uint8_t* out_;
};

Error missingPixels() {
    return fail(ErrorCode::Truncated, "pixels TGA manquants");
}

// Stored rows [first, last) of raw data.
Status readRawRows(const InputFile& file, const TgaHeader& h, const std::vector<Bgra>& map,
                   Image& image, int first, int last) {
    const std::size_t inBytes = h.pixelBytes();
    const std::size_t rowBytes = static_cast<std::size_t>(h.width) * inBytes;
    const std::uint64_t offset = h.dataOffset() + rowBytes * static_cast<std::uint64_t>(first);
    // Stored pixels that are already the image's layout.
    const bool asStored = (h.kind() == 2 && (h.bits == 24 || (h.bits == 32 && h.alpha()))) ||
                          (h.kind() == 3 && (h.bits == 8 || h.alpha()));
    if (asStored) {
        if (!file.readExactly(offset,
                              {image.pixels.data() + image.stride * static_cast<std::size_t>(first),
                               image.stride * static_cast<std::size_t>(last - first)})) {
            return missingPixels();
        }
        return Ok{};
    }
    PixelSink sink(h, map, image,
                   static_cast<std::uint64_t>(first) * static_cast<std::uint64_t>(image.width));
    StreamReader in(file, offset);
    for (int y = first; y < last; ++y) {
        const auto row = in.peek(rowBytes);
        if (row.size() < rowBytes) {
            return missingPixels();
        }
        for (std::size_t i = 0; i < rowBytes; i += inBytes) {
            sink.put(row.data() + i);
        }
        in.advance(rowBytes);
    }
    return sink.held();
}

Error interruptedRle() {
    return fail(ErrorCode::Truncated, "données RLE interrompues");
}

// Run-length packets one after another, each checked as it is read.
class Packets {
  public:
    struct Packet {
        std::uint64_t count;
        bool run;
        const std::uint8_t* pixels;  // one for a run, `count` otherwise
    };

    Packets(const InputFile& file, const TgaHeader& h, std::uint64_t offset)
        : in_(file, offset),
          inBytes_(h.pixelBytes()),
          total_(static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height)) {}

    // The packet at position(), which holds the image's pixels from `done` on.
    Result<Packet> next(std::uint64_t done) {
        const auto data = in_.peek(1 + inBytes_ * 128);
        if (data.empty()) {
            return interruptedRle();
        }
        const unsigned packet = data[0];
        const std::uint64_t count = (packet & 0x7F) + 1u;
        if (count > total_ - done) {
            return fail(ErrorCode::Corrupt, "plage RLE au-delà de l'image");
        }
        const bool run = (packet & 0x80) != 0;
        const std::size_t need = run ? inBytes_ : inBytes_ * count;
        if (data.size() - 1 < need) {
            return interruptedRle();
        }
        in_.advance(1 + need);
        return Packet{count, run, data.data() + 1};
    }
    std::uint64_t position() const { return in_.position(); }
    std::size_t pixelBytes() const { return inBytes_; }

  private:
    StreamReader in_;
    std::size_t inBytes_;
    std::uint64_t total_;
};

// Where a band's pixels begin in run-length data: the packet that holds its
// first pixel, and how many of that packet's pixels go to the rows before.
struct PacketStart {
    std::uint64_t offset = 0;
    std::uint64_t skip = 0;
};

// The packet of each band's first pixel, found by reading every packet's
// header once: the same errors as decoding them one after another. The bands'
// rows are counted from the stored pixel `firstPixel`, which `from` holds.
Result<std::vector<PacketStart>> packetStarts(const InputFile& file, const TgaHeader& h,
                                              const RowBands& bands, std::uint64_t firstPixel,
                                              const PacketStart& from) {
    std::vector<PacketStart> starts(bands.count(), from);
    if (bands.count() < 2) {
        return starts;
    }
    const auto width = static_cast<std::uint64_t>(h.width);
    const std::uint64_t total = width * static_cast<std::uint64_t>(h.height);
    Packets packets(file, h, from.offset);
    std::size_t band = 1;
    std::uint64_t boundary = firstPixel + width * static_cast<std::uint64_t>(bands.first(band));
    for (std::uint64_t done = firstPixel - from.skip; done < total;) {
        const std::uint64_t at = packets.position();
        auto packet = packets.next(done);
        if (!packet) {
            return packet.error();
        }
        const std::uint64_t count = packet.value().count;
        for (; boundary < done + count; ++band) {
            starts[band] = PacketStart{at, boundary - done};
            boundary = band + 1 < bands.count()
                           ? firstPixel + width * static_cast<std::uint64_t>(bands.first(band + 1))
                           : std::numeric_limits<std::uint64_t>::max();
        }
        done += count;
    }
    return starts;
}

// Run-length pixels written in stored order from a packet on; it says which
// packet holds the next pixel. A packet may go on into the next rows, not
// past the image.
class RlePixels {
  public:
    RlePixels(const InputFile& file, const TgaHeader& h, const std::vector<Bgra>& map, Image& image,
              const PacketStart& start, std::uint64_t firstPixel)
        : packets_(file, h, start.offset),
          sink_(h, map, image, firstPixel),
          done_(firstPixel),
          skip_(start.skip) {}

    // The pixels up to `end`.
    Status readTo(std::uint64_t end) {
        while (done_ < end) {
            if (left_ == 0) {
                at_ = packets_.position();
                auto packet = packets_.next(done_ - skip_);
                if (!packet) {
                    return packet.error();
                }
                packet_ = packet.value();
                used_ = skip_;
                left_ = packet_.count - skip_;
                skip_ = 0;
            }
            const std::uint64_t take = std::min(left_, end - done_);
            if (packet_.run) {
                for (std::uint64_t i = 0; i < take; ++i) {
                    sink_.put(packet_.pixels);
                }
            } else {
                for (std::uint64_t i = used_; i < used_ + take; ++i) {
                    sink_.put(packet_.pixels + i * packets_.pixelBytes());
                }
            }
            used_ += take;
            left_ -= take;
            done_ += take;
        }
        return sink_.held();
    }
    // The packet of the next pixel, and how many of its pixels are written.
    PacketStart where() const {
        return left_ == 0 ? PacketStart{packets_.position(), 0} : PacketStart{at_, used_};
    }

  private:
    Packets packets_;
    PixelSink sink_;
    std::uint64_t done_;
    std::uint64_t skip_;
    Packets::Packet packet_{};  // its pixels stay in the reader's buffer until the next packet
    std::uint64_t at_ = 0;
    std::uint64_t used_ = 0;
    std::uint64_t left_ = 0;
};

void mirrorRows(Image& image, int first, int last) {
    const std::size_t n = static_cast<std::size_t>(image.channels());
    for (int y = first; y < last; ++y) {
        std::uint8_t* row = image.pixels.data() + image.stride * static_cast<std::size_t>(y);
        for (int a = 0, b = image.width - 1; a < b; ++a, --b) {
            std::swap_ranges(row + a * n, row + (a + 1) * n, row + b * n);
        }
    }
}

// Bands of stored rows on the run's workers. Run-length bands are read one
// after another on the calling thread while no worker is free to share them
// (finding them costs a pass of its own), the bands left shared from there.
Status readPixels(const InputFile& file, const TgaHeader& h, const std::vector<Bgra>& map,
                  const DecodeLimits& limits, RunContext& context, Image& image) {
    const RowBands bands(image.height, image.stride, limits.bandBytes);
    const auto finishRows = [&](Status read, int first, int last) {
        if (read && h.rightToLeft) {
            mirrorRows(image, first, last);
        }
        return read;
    };
    if (!h.rle()) {
        return forEachBand(context.pieces(), bands, [&](std::size_t, int first, int last) {
            return finishRows(readRawRows(file, h, map, image, first, last), first, last);
        });
    }
    const auto width = static_cast<std::uint64_t>(image.width);
    RlePixels pixels(file, h, map, image, PacketStart{h.dataOffset(), 0}, 0);
    std::size_t k = 0;
    for (; k < bands.count(); ++k) {
        if (context.pieces() && bands.count() - k >= 2 && context.pieces()->helpersIdle()) {
            break;
        }
        Status read = finishRows(pixels.readTo(width * static_cast<std::uint64_t>(bands.last(k))),
                                 bands.first(k), bands.last(k));
        if (!read) {
            return read;
        }
    }
    if (k == bands.count()) {
        return Ok{};
    }
    const int done = bands.first(k);
    const std::uint64_t firstPixel = width * static_cast<std::uint64_t>(done);
    const RowBands rest(image.height - done, image.stride, limits.bandBytes);
    const auto starts = packetStarts(file, h, rest, firstPixel, pixels.where());
    if (!starts) {
        return starts.error();
    }
    return forEachBand(context.pieces(), rest, [&](std::size_t j, int first, int last) {
        RlePixels band(file, h, map, image, starts.value()[j],
                       firstPixel + width * static_cast<std::uint64_t>(first));
        return finishRows(band.readTo(firstPixel + width * static_cast<std::uint64_t>(last)),
                          done + first, done + last);
    });
}

}  // namespace

Result<Image> decodeTga(const InputFile& file, const DecodeLimits& limits, RunContext& context) {
    std::array<std::uint8_t, kHeaderBytes> head{};
    auto header = parseHeader({head.data(), file.readAt(0, head)});
    if (!header) {
        return header.error();
    }
    const TgaHeader& h = header.value();
    if (h.dataOffset() > file.size()) {
        return fail(ErrorCode::Truncated, "palette TGA incomplète");
    }
    if (auto ok = checkHeader(factsOf(h, file.size()), limits); !ok) {
        return ok.error();
    }

    auto map = readColourMap(file, h);
    if (!map) {
        return map.error();
    }
    // Every pixel gets written.
    Image image =
        context.imageForBands(static_cast<int>(h.width), static_cast<int>(h.height), h.format());
    image.bottomUp = !h.topDown;
    if (auto read = readPixels(file, h, map.value(), limits, context, image); !read) {
        return read.error();
    }
    return image;
}

}  // namespace convertimg
