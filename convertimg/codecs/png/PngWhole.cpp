#include "convertimg/codecs/png/PngWhole.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include <libdeflate.h>

#include "convertimg/codecs/ExifOrientation.h"
#include "convertimg/codecs/png/Deflater.h"
#include "convertimg/codecs/png/PngMetadata.h"
#include "convertimg/codecs/png/PngUnfilter.h"
#include "convertimg/core/ByteOrder.h"
#include "convertimg/core/EarlyImage.h"
#include "convertimg/core/HeaderCheck.h"

namespace convertimg::detail {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// As the libspng path: deflate's best ratio, and the limits on text chunks.
constexpr std::uint64_t kMaxPixelsPerByte = 1032 * 8;
constexpr std::uint32_t kMaxChunkBytes = std::uint32_t{64} << 20;
constexpr std::uint64_t kMaxTextBytes = std::uint64_t{128} << 20;
// Rows unfiltered between two looks at the stop request, and told at once to
// an encoder waiting for them.
constexpr int kRowsPerStep = 32;
// Filter types 0 (none) to 4 (Paeth).
constexpr std::uint8_t kLastFilter = 4;

struct Chunk {
    std::uint64_t offset = 0;  // of its data
    std::uint32_t length = 0;
    std::array<char, 4> type{};
};

bool typeIs(const Chunk& c, const char (&name)[5]) {
    return std::memcmp(c.type.data(), name, 4) == 0;
}

// The chunks libspng knows, which it checks more closely than we would
// (metadata chunks aside, read here as libspng's path reads them).
bool knownToLibspng(const Chunk& c) {
    static constexpr const char* kKnown[] = {
        "PLTE", "tRNS", "cHRM", "gAMA", "iCCP", "sBIT", "sRGB", "bKGD", "hIST", "pHYs", "sPLT",
        "tIME", "iTXt", "zTXt", "oFFs", "pCAL", "sCAL", "eXIf", "acTL", "fcTL", "fdAT"};
    for (const char* name : kKnown) {
        if (std::memcmp(c.type.data(), name, 4) == 0) {
            return true;
        }
    }
    return false;
}

// The CRC stored after a chunk's data against the one of its type and data.
bool crcMatches(const InputFile& file, const Chunk& c, const std::uint8_t* data) {
    std::uint8_t stored[4];
    if (!file.readExactly(c.offset + c.length, stored)) {
        return false;
    }
    std::uint32_t crc = libdeflate_crc32(0, c.type.data(), 4);
    if (c.length > 0) {
        crc = libdeflate_crc32(crc, data, c.length);
    }
    return crc == loadBig32(stored);
}

// A text chunk's keyword as the PNG rules have it: Latin-1 letters, 1 to 79
// without leading, trailing or doubled blanks, then its terminating zero.
bool plainKeyword(const std::vector<std::uint8_t>& data) {
    const auto end = std::find(data.begin(), data.end(), 0);
    if (end == data.end()) {
        return false;
    }
    const std::size_t keyword = static_cast<std::size_t>(end - data.begin());
    if (keyword < 1 || keyword > 79 || data.front() == ' ' || data[keyword - 1] == ' ') {
        return false;
    }
    for (std::size_t i = 0; i < keyword; ++i) {
        const std::uint8_t ch = data[i];
        if (ch < 32 || (ch > 126 && ch < 161)) {
            return false;
        }
        if (ch == ' ' && i > 0 && data[i - 1] == ' ') {
            return false;
        }
    }
    return true;
}

// A tEXt keyword and text as the PNG rules have them: Latin-1 text too.
bool plainText(const std::vector<std::uint8_t>& data) {
    if (!plainKeyword(data)) {
        return false;
    }
    const auto keyword =
        static_cast<std::size_t>(std::find(data.begin(), data.end(), 0) - data.begin());
    for (std::size_t i = keyword + 1; i < data.size(); ++i) {
        const std::uint8_t ch = data[i];
        if ((ch < 32 && ch != '\n') || (ch > 126 && ch < 161)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<Result<Image>> decodePlainPng(const InputFile& file, const DecodeLimits& limits,
                                            RunContext& context) {
    std::uint8_t head[33];
    if (!file.readExactly(0, head) || !std::equal(kSignature.begin(), kSignature.end(), head)) {
        return std::nullopt;
    }
    const Chunk ihdr{16, loadBig32(head + 8), {'I', 'H', 'D', 'R'}};
    if (ihdr.length != 13 || std::memcmp(head + 12, "IHDR", 4) != 0 ||
        !crcMatches(file, ihdr, head + 16)) {
        return std::nullopt;
    }
    const std::uint32_t width = loadBig32(head + 16);
    const std::uint32_t height = loadBig32(head + 20);
    const std::uint8_t depth = head[24], colourType = head[25];
    if (depth != 8 || head[26] != 0 || head[27] != 0 || head[28] != 0) {
        return std::nullopt;
    }
    PixelFormat format;
    switch (colourType) {
        case 0:
            format = PixelFormat::Gray8;
            break;
        case 2:
            format = PixelFormat::RGB8;
            break;
        case 4:
            format = PixelFormat::GrayAlpha8;
            break;
        case 6:
            format = PixelFormat::RGBA8;
            break;
        default:
            return std::nullopt;
    }
    if (!checkHeader(HeaderFacts{.width = static_cast<std::int64_t>(width),
                                 .height = static_cast<std::int64_t>(height),
                                 .channels = 4,
                                 .availableBytes = file.size(),
                                 .maxPixelsPerByte = kMaxPixelsPerByte},
                     limits)) {
        return std::nullopt;
    }

    // The chunks, up to IEND: the image data in one run, text checked.
    std::vector<Chunk> data;
    std::uint64_t dataBytes = 0, textBytes = 0;
    PngMetadataReader metadata;
    for (std::uint64_t at = 33;;) {
        std::uint8_t field[8];
        if (!file.readExactly(at, field)) {
            return std::nullopt;
        }
        Chunk c{at + 8, loadBig32(field), {}};
        std::memcpy(c.type.data(), field + 4, 4);
        if (c.length > 0x7FFFFFFFu || c.offset + c.length + 4 > file.size()) {
            return std::nullopt;
        }
        at = c.offset + c.length + 4;
        if (typeIs(c, "IDAT")) {
            if (!data.empty() && data.back().offset + data.back().length + 4 + 8 != c.offset) {
                return std::nullopt;  // not one run
            }
            data.push_back(c);
            dataBytes += c.length;
            continue;
        }
        if (typeIs(c, "IEND")) {
            if (c.length != 0 || data.empty() || !crcMatches(file, c, nullptr)) {
                return std::nullopt;
            }
            break;
        }
        if (PngMetadataReader::isMetadataChunk(c.type.data())) {
            if (c.length > kMaxChunkBytes) {
                return std::nullopt;
            }
            std::vector<std::uint8_t> bytes(c.length);
            if (!file.readExactly(c.offset, bytes)) {
                return std::nullopt;
            }
            // One with a bad CRC is dropped, as libspng drops it.
            if (!crcMatches(file, c, bytes.data())) {
                continue;
            }
            textBytes += c.length;
            if (textBytes > kMaxTextBytes) {
                return std::nullopt;
            }
            const bool eXIf = typeIs(c, "eXIf");
            if (!eXIf && !(typeIs(c, "tEXt") ? plainText(bytes) : plainKeyword(bytes))) {
                return std::nullopt;
            }
            if (!metadata.chunk(c.type.data(), bytes)) {
                return std::nullopt;
            }
            continue;
        }
        const bool ancillary = (c.type[0] & 0x20) != 0;
        if (!ancillary || knownToLibspng(c) || c.length > kMaxChunkBytes) {
            return std::nullopt;
        }
    }

    const int channels = channelsOf(format);
    const std::size_t rowBytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    const std::size_t filtered = (rowBytes + 1) * height;
    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.format = format;
    image.stride = rowBytes;
    context.allocatePixels(image.pixels, filtered);  // filled by the inflate, then unfiltered

    {
        std::vector<std::uint8_t> stream(dataBytes);
        std::size_t filled = 0;
        for (const Chunk& c : data) {
            std::uint8_t* into = stream.data() + filled;
            if (!file.readExactly(c.offset, {into, c.length}) || !crcMatches(file, c, into)) {
                return std::nullopt;
            }
            filled += c.length;
        }
        const auto inflater = makeInflater();
        if (!inflater) {
            return inflater.error();
        }
        std::size_t used = 0, produced = 0;
        const auto result =
            libdeflate_zlib_decompress_ex(inflater.value().get(), stream.data(), stream.size(),
                                          image.pixels.data(), filtered, &used, &produced);
        if (result != LIBDEFLATE_SUCCESS || used != stream.size() || produced != filtered) {
            return std::nullopt;
        }
    }
    // An unknown filter is for libspng to judge, before any row is given.
    for (std::size_t y = 0; y < height; ++y) {
        if (image.pixels[(rowBytes + 1) * y] > kLastFilter) {
            return std::nullopt;
        }
    }
    // Taken before the image is given: nothing after that may fail for memory.
    std::vector<std::uint8_t> spareRows(rowBytes * kPngSpareRows);
    // Upright, the metadata is attached before the rows are undone, and an
    // encoder may have the image meanwhile; otherwise the rows are turned at the end.
    Metadata found = metadata.take();
    const bool upright = attachIfUpright(image, found);
    Image& target = context.fillEarly(image, upright);
    EarlyImage* early = upright ? context.early() : nullptr;
    for (int y = 0; y < target.height; y += kRowsPerStep) {
        if (stopRequested()) {
            return stoppedError();
        }
        const int rows = std::min(kRowsPerStep, target.height - y);
        if (unfilterPngRows(target.pixels.data(), rowBytes, y, rows, channels, spareRows.data()) !=
            rows) {
            return fail(ErrorCode::Corrupt, "filtre PNG inconnu");
        }
        if (early && y + rows < target.height) {
            early->publish(y + rows);
        }
    }
    // Before the last rows are told of: no encoder reads the size before then.
    target.pixels.resize(rowBytes * height);
    if (early) {
        early->publish(target.height);
    }
    if (!upright) {
        withMetadata(target, std::move(found), context);
    }
    return Result<Image>(std::move(image));  // empty when given early
}

}  // namespace convertimg::detail
