// BMP reading: Windows and OS/2 headers, 1 to 32 bits, RLE4/RLE8, bit fields.
#include "core/ByteReader.h"
#include "core/HeaderCheck.h"
#include "core/PixelRows.h"
#include "core/StreamReader.h"
#include "owncodecs/OwnCodecs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace convertimg {

namespace {

// The compression field is stored as a plain number, so a file may hold a value with no enumerator
// here. readHeader refuses those (4 or 5, for instance), and the decoders only ever meet the five
// listed.
enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kAlphaBitFields = 6
};

constexpr std::size_t kFileHeader = 14;
// The file header, the largest info header and the bit-field masks after a short one.
constexpr std::size_t kHeadBytes = kFileHeader + 124 + 16;

// Filled by readHeader from all header sizes, with defaults standing for fields that a short
// header lacks. Both offsets count from the start of the file, and height is a magnitude whose
// sign has moved to topDown.
struct BmpHeader {
    std::uint32_t dataOffset = 0;
    std::uint32_t infoSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t colorsUsed = 0;
    std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
    std::size_t paletteOffset = 0;
    int paletteEntryBytes = 4;
};

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t max = 0;

    explicit Channel(std::uint32_t m) : mask(m) {
        if (m != 0) {
            // For mask 0x7C00 the shift is 10 and max is 31. A mask with gaps keeps them in both
            // max and the shifted pixel value, so the value never exceeds max.
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    std::uint8_t operator()(std::uint32_t pixel) const {
        // An absent channel reads as 0, which also keeps the division below away from zero.
        if (max == 0) return 0;
        const std::uint64_t v = (pixel & mask) >> shift;
        // Adding max / 2 rounds to nearest: with max 31, a value of 16 gives (4080 + 15) / 31 =
        // 132, and 31 gives 255. The 64-bit type matters because a mask may cover all 32 bits, and
        // v * 255 would then overflow 32.
        return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
    }
};

// `file` is the head of a file of fileSize bytes.
Result<BmpHeader> readHeader(std::span<const std::uint8_t> file, std::uint64_t fileSize) {
    if (file.size() < 2 || file[0] != 'B' || file[1] != 'M')
        return fail(ErrorCode::NotThisFormat, "signature BM absente");
    ByteReader r(file);
    r.skip(10);
    BmpHeader h;
    h.dataOffset = r.u32();
    h.infoSize = r.u32();
    if (r.failed()) return fail(ErrorCode::Truncated, "en-tête BMP incomplet");
    // Only these sizes pass, so the copy into the 124-byte info array below cannot overrun.
    switch (h.infoSize) {
        case 12:
        case 16:
        case 40:
        case 52:
        case 56:
        case 64:
        case 108:
        case 124:
            break;
        default:
            return fail(ErrorCode::Unsupported,
                        "en-tête BMP de " + std::to_string(h.infoSize) + " octets");
    }
    if (file.size() < kFileHeader + h.infoSize)
        return fail(ErrorCode::Truncated, "en-tête BMP incomplet");
    // Fields past a short header read as zero.
    std::array<std::uint8_t, 124> info{};
    std::memcpy(info.data(), file.data() + kFileHeader, h.infoSize);
    // Starts at 4 because the size field at the front of the info header has been read already.
    ByteReader f(info, 4);
    // The 12-byte header has 16-bit unsigned dimensions, so it cannot be top-down, and its palette
    // entries are 3 bytes with no filler. It has no compression field, which leaves kRgb.
    if (h.infoSize == 12) {
        h.width = f.u16();
        h.height = f.u16();
        f.u16();  // planes
        h.bits = f.u16();
        h.paletteEntryBytes = 3;
    } else {
        h.width = f.i32();
        const std::int32_t height = f.i32();
        h.topDown = height < 0;
        // Widened before the negation: a stored height of -2147483648 has no positive counterpart
        // in 32 bits.
        h.height = h.topDown ? -static_cast<std::int64_t>(height) : height;
        f.u16();  // planes
        h.bits = f.u16();
        h.compression = f.u32();
        f.skip(12);  // image size, resolution
        h.colorsUsed = f.u32();
        f.skip(4);  // important colours
        // In a 40-byte header these four read as zero from the padded copy; masks that follow such
        // a header are fetched further down.
        for (std::size_t i = 0; i < 4; ++i) h.masks[i] = f.u32();
    }
    h.paletteOffset = kFileHeader + h.infoSize;

    // OS/2 headers give compression values from 3 up other meanings than Windows does, so they
    // must not reach the bit-field branch. Values 0 to 2 are shared.
    const bool os2v2 = h.infoSize == 16 || h.infoSize == 64;
    if (os2v2 && h.compression >= kBitFields)
        return fail(ErrorCode::Unsupported, "compression OS/2 " + std::to_string(h.compression));
    if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
        if (h.bits != 16 && h.bits != 32)
            return fail(ErrorCode::Corrupt,
                        "champs de bits sur " + std::to_string(h.bits) + " bits");
        if (h.infoSize == 40) {
            // The masks follow the short header.
            ByteReader m(file, h.paletteOffset);
            const int count = h.compression == kAlphaBitFields ? 4 : 3;
            for (int i = 0; i < count; ++i) h.masks[static_cast<std::size_t>(i)] = m.u32();
            if (m.failed()) return fail(ErrorCode::Truncated, "masques de couleur absents");
            if (count == 3) h.masks[3] = 0;
            // The palette position moves past the masks: 14 + 40 = 54 becomes 66 with three masks
            // or 70 with four.
            h.paletteOffset += static_cast<std::size_t>(count) * 4;
        } else if (h.infoSize < 56 && h.compression == kBitFields) {
            h.masks[3] = 0;
        }
        // Alpha alone is not enough: at least one colour mask must be set.
        if (h.masks[0] == 0 && h.masks[1] == 0 && h.masks[2] == 0)
            return fail(ErrorCode::Corrupt, "masques de couleur nuls");
    } else if (h.compression == kRle8 || h.compression == kRle4) {
        if (h.bits != (h.compression == kRle8 ? 8 : 4))
            return fail(ErrorCode::Corrupt,
                        "compression RLE sur " + std::to_string(h.bits) + " bits");
    } else if (h.compression != kRgb) {
        return fail(ErrorCode::Unsupported, "compression BMP " + std::to_string(h.compression));
    }
    switch (h.bits) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            return fail(ErrorCode::Unsupported,
                        "profondeur de " + std::to_string(h.bits) + " bits");
    }
    // An offset equal to the file size passes here, leaving zero bytes of pixel data. Since a
    // larger one is refused, later code can subtract dataOffset from the file size without
    // wrapping.
    if (h.dataOffset == 0 || h.dataOffset > fileSize)
        return fail(h.dataOffset == 0 ? ErrorCode::Corrupt : ErrorCode::Truncated,
                    "position des pixels hors du fichier");
    return h;
}

using Palette = std::array<std::uint8_t, 256 * 3>;  // BGR, black past the file's entries

// Call it only for depths up to 8 bits. The result has 256 entries whatever the file declares, so
// any 8-bit index can be looked up without a range check.
Palette readPalette(const InputFile& file, const BmpHeader& h) {
    Palette palette{};
    // A count of zero means a full palette for the depth, such as 16 entries at 4 bits.
    std::size_t count = h.colorsUsed != 0 ? h.colorsUsed : std::size_t{1} << h.bits;
    count = std::min<std::size_t>(count, 256);
    const std::size_t step = static_cast<std::size_t>(h.paletteEntryBytes);
    std::array<std::uint8_t, 256 * 4> entries{};
    // The division drops an entry that the end of the file cuts short, so a truncated palette
    // leaves black entries instead of failing.
    count = std::min(count, file.readAt(h.paletteOffset, {entries.data(), count * step}) / step);
    for (std::size_t i = 0; i < count; ++i) std::memcpy(&palette[i * 3], &entries[i * step], 3);
    return palette;
}

// Rows stay in file order; bottomUp records their direction instead of the rows being flipped. The
// caller must fill the whole buffer, and must have had the dimensions checked before they are
// narrowed to int.
Image makeImage(const BmpHeader& h, PixelFormat format, std::size_t stride) {
    Image image;
    image.width = static_cast<int>(h.width);
    image.height = static_cast<int>(h.height);
    image.format = format;
    image.bottomUp = !h.topDown;
    image.stride = stride;
    image.pixels.resize(stride * static_cast<std::size_t>(image.height));  // every byte written
    return image;
}

void indexedRow(const std::uint8_t* in, int bits, int width, const Palette& palette,
                std::uint8_t* out) {
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (int x = 0; x < width; ++x) {
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 reads byte 1 with shift 4,
        // and x = 3 reads the same byte with shift 0.
        const int shift = 8 - bits * (x % perByte + 1);
        const unsigned index = (in[x / perByte] >> shift) & mask;
        std::memcpy(out + static_cast<std::size_t>(x) * 3, &palette[index * 3], 3);
    }
}

void bitFieldRow(const std::uint8_t* in, int bytes, int width, const Channel (&c)[4], bool alpha,
                 std::uint8_t* out) {
    for (int x = 0; x < width; ++x, in += bytes) {
        // Pixels are little-endian and are assembled byte by byte, so neither the alignment of the
        // row nor the byte order of the machine matters.
        std::uint32_t px = in[0] | (std::uint32_t{in[1]} << 8);
        if (bytes == 4) px |= (std::uint32_t{in[2]} << 16) | (std::uint32_t{in[3]} << 24);
        *out++ = c[2](px);
        *out++ = c[1](px);
        *out++ = c[0](px);
        if (alpha) *out++ = c[3](px);
    }
}

Error truncatedRows() {
    return fail(ErrorCode::Truncated, "lignes BMP manquantes");
}

// Stored rows one at a time; the last one's padding may be missing.
class StoredRows {
  public:
    StoredRows(const InputFile& file, const BmpHeader& h, std::uint64_t rowBytes)
        : in_(file, h.dataOffset),
          rowBytes_(static_cast<std::size_t>(rowBytes)),
          usedBytes_(static_cast<std::size_t>(
              (static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.bits) + 7) / 8)) {
    }

    // The next row, or null when the file ends before it.
    const std::uint8_t* next() {
        // The previous row is consumed only now, so the pointer handed out for it is no longer
        // needed when the stream moves. A caller must finish with one row before asking for the
        // next.
        in_.advance(pending_);
        const auto row = in_.peek(rowBytes_);
        // A row short of padding is accepted anywhere, but only the last can be: after a short one
        // the file has ended, and the next call returns null.
        if (row.size() < usedBytes_) return nullptr;
        pending_ = std::min(row.size(), rowBytes_);
        return row.data();
    }

  private:
    StreamReader in_;
    std::size_t rowBytes_;
    std::size_t usedBytes_;
    std::size_t pending_ = 0;
};

Result<Image> decodeUncompressed(const InputFile& file, const BmpHeader& h,
                                 std::uint64_t rowBytes) {
    const int width = static_cast<int>(h.width);
    const int height = static_cast<int>(h.height);

    if (h.bits == 24) {
        // Stored rows are already BGR: read them in place, padding and all.
        Image image = makeImage(h, PixelFormat::BGR8, rowBytes);
        const std::size_t got =
            file.readAt(h.dataOffset, {image.pixels.data(), image.pixels.size()});
        // Everything but the padding of the last row must be there. Two rows of 5 pixels take 32
        // bytes, and 31 are enough.
        const std::size_t needed =
            image.pixels.size() - (rowBytes - static_cast<std::size_t>(width) * 3);
        if (got < needed) return truncatedRows();
        // The bytes still missing can only be final padding; they are zeroed so that the buffer
        // holds no unset bytes.
        std::fill(image.pixels.begin() + got, image.pixels.end(), std::uint8_t{0});
        return image;
    }
    StoredRows rows(file, h, rowBytes);
    if (h.bits <= 8) {
        const Palette palette = readPalette(file, h);
        Image image = makeImage(h, PixelFormat::BGR8, static_cast<std::size_t>(width) * 3);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = rows.next();
            if (!in) return truncatedRows();
            indexedRow(in, h.bits, width, palette,
                       image.pixels.data() + image.stride * static_cast<std::size_t>(y));
        }
        return image;
    }
    std::array<std::uint32_t, 4> masks = h.masks;
    if (h.compression == kRgb) {
        // Without bit fields the layout is fixed: 5 bits a channel at 16 bits, 8 a channel at 32.
        // The alpha mask is zero, so the spare bits are dropped and the image is BGR8.
        masks = h.bits == 16 ? std::array<std::uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                             : std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0};
    }
    const bool alpha = masks[3] != 0;
    const PixelFormat format = alpha ? PixelFormat::BGRA8 : PixelFormat::BGR8;
    Image image = makeImage(h, format, static_cast<std::size_t>(width) * channelsOf(format));
    const int bytes = h.bits / 8;
    // With these masks the little-endian bytes already lie in the order blue, green, red, alpha,
    // so a row can be copied whole. The two plain cases give the same pixels as bitFieldRow,
    // without a division per channel.
    const bool plainBgra =
        h.bits == 32 && masks == std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    const bool plainBgrx =
        h.bits == 32 && !alpha && masks == std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0};
    const Channel channels[4] = {Channel(masks[0]), Channel(masks[1]), Channel(masks[2]),
                                 Channel(masks[3])};
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = image.pixels.data() + image.stride * static_cast<std::size_t>(y);
        const std::uint8_t* in = rows.next();
        if (!in) return truncatedRows();
        if (plainBgra) {
            std::memcpy(out, in, image.stride);
        } else if (plainBgrx) {
            for (int x = 0; x < width; ++x, in += 4, out += 3) std::memcpy(out, in, 3);
        } else {
            bitFieldRow(in, bytes, width, channels, alpha, out);
        }
    }
    return image;
}

// Run-length data: indices into a zeroed buffer, then through the palette.
Result<Image> decodeRle(const InputFile& file, const BmpHeader& h) {
    const int width = static_cast<int>(h.width);
    const int height = static_cast<int>(h.height);
    const bool four = h.compression == kRle4;
    // Zeroed because the data may skip pixels by a move, an early end of line or an end of bitmap.
    // Skipped pixels thus take palette entry 0, whatever colour that is.
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height, 0);
    // Run-length files are small beside their image: read whole.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(file.size() - h.dataOffset));
    // The bounds checks below use the number of bytes really read, not the size of the buffer. pos
    // never passes it, so size - pos cannot wrap.
    const std::size_t size = file.readAt(h.dataOffset, data);
    const std::uint8_t* d = data.data();
    std::size_t pos = 0;
    int x = 0;
    int y = 0;
    auto bad = [](const char* what) { return fail(ErrorCode::Corrupt, what); };
    // Does no check of its own: each caller first makes sure that the whole run fits in the row,
    // and the loop head that y is inside the image.
    auto put = [&](unsigned index) {
        indices[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x++)] =
            static_cast<std::uint8_t>(index);
    };
    for (;;) {
        if (y >= height) break;  // every row filled: an end marker may be missing
        if (size - pos < 2) return fail(ErrorCode::Truncated, "données RLE interrompues");
        const unsigned count = d[pos];
        const unsigned value = d[pos + 1];
        pos += 2;
        if (count > 0) {
            if (x + static_cast<std::int64_t>(count) > width)
                return bad("plage RLE au-delà de la ligne");
            for (unsigned i = 0; i < count; ++i)
                put(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            // Only this code or a move changes the row. A full row leaves x at width, and another
            // run there is an error, not a wrap to the next row.
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // move right and up
            if (size - pos < 2) return fail(ErrorCode::Truncated, "données RLE interrompues");
            x += d[pos];
            y += d[pos + 1];
            pos += 2;
            // Landing exactly on (0, height) is allowed and ends the loop at its head; x equal to
            // width is allowed too, as nothing is written there.
            if (x > width || y > height || (y == height && x > 0))
                return bad("déplacement RLE hors de l'image");
        } else {  // literal pixels, padded to a 16-bit boundary
            // Five 4-bit pixels take 3 bytes, padded to 4.
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            const std::size_t padded = (bytes + 1) & ~std::size_t{1};
            if (x + static_cast<std::int64_t>(value) > width)
                return bad("plage RLE au-delà de la ligne");
            if (size - pos < bytes) return fail(ErrorCode::Truncated, "données RLE interrompues");
            for (unsigned i = 0; i < value; ++i) {
                const unsigned byte = d[pos + (four ? i / 2 : i)];
                put(four ? ((i & 1) ? byte & 0x0F : byte >> 4) : byte);
            }
            // The padding byte may be missing at the end of the data, so the step is cut to what
            // remains.
            pos += std::min(padded, size - pos);
        }
    }
    const Palette palette = readPalette(file, h);
    Image image = makeImage(h, PixelFormat::BGR8, static_cast<std::size_t>(width) * 3);
    const std::uint8_t* in = indices.data();
    std::uint8_t* out = image.pixels.data();
    for (std::size_t i = 0; i < indices.size(); ++i, out += 3)
        std::memcpy(out, &palette[in[i] * 3], 3);
    return image;
}

}  // namespace

// Reads a fixed head, lets readHeader settle the layout, then has checkHeader compare it with the
// limits before either decoder runs. That order matters, as the decoders narrow the dimensions to
// int and allocate from them.
Result<Image> decodeBmp(const InputFile& file, const DecodeLimits& limits) {
    std::array<std::uint8_t, kHeadBytes> head{};
    const std::size_t headBytes = file.readAt(0, head);
    auto header = readHeader({head.data(), headBytes}, file.size());
    if (!header) return header.error();
    const BmpHeader& h = header.value();
    const bool rle = h.compression == kRle8 || h.compression == kRle4;
    if (rle && h.topDown) return fail(ErrorCode::Corrupt, "image RLE de haut en bas");

    HeaderFacts facts;
    facts.width = h.width;
    facts.height = h.height;
    facts.channels = 4;
    facts.availableBytes = file.size() - h.dataOffset;
    std::uint64_t rowBytes = 0;
    // A negative width would wrap in the unsigned casts, and height - 1 needs a height of at least
    // 1.
    if (h.width > 0 && h.height > 0) {
        const std::uint64_t bits =
            static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.bits);
        // Rounds the row up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, hence 16
        // bytes.
        rowBytes = (bits + 31) / 32 * 4;
        // The last row's padding is often left out.
        facts.minDataBytes =
            rle ? 2
                : multiplySaturated(rowBytes, static_cast<std::uint64_t>(h.height - 1)) +
                      (bits + 7) / 8;
    }
    if (auto ok = checkHeader(facts, limits); !ok) return ok.error();
    return rle ? decodeRle(file, h) : decodeUncompressed(file, h, rowBytes);
}

}  // namespace convertimg
