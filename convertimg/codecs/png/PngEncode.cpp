// Our own PNG writer, so that libdeflate (several times faster than zlib at a
// similar size) can compress whole strips, which libspng cannot hand it.
#include "convertimg/codecs/png/PngEncode.h"

#include <array>
#include <optional>
#include <vector>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/png/DeflateJoin.h"
#include "convertimg/codecs/png/PngChunks.h"
#include "convertimg/codecs/png/PngColours.h"
#include "convertimg/codecs/png/PngMetadata.h"
#include "convertimg/codecs/png/PngStrips.h"
#include "convertimg/core/ByteOrder.h"
#include "convertimg/core/FileWriter.h"
#include "convertimg/core/OrderedPieces.h"
#include "convertimg/core/ScratchPool.h"
#include "convertimg/core/StopRequest.h"

namespace convertimg::detail {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Images of fewer strips are deflated by their own worker alone: helpers
// would each bring a compressor and a strip for little gain.
constexpr int kSharedFromStrips = 8;

struct Layout {
    PixelFormat rowFormat;  // BGR orders are written as RGB
    std::uint8_t colorType;
    std::uint8_t bitDepth = 8;
};

constexpr Layout layoutFor(PixelFormat format) {
    switch (format) {
        case PixelFormat::Gray8:
            return {PixelFormat::Gray8, 0};
        case PixelFormat::GrayAlpha8:
            return {PixelFormat::GrayAlpha8, 4};
        case PixelFormat::RGB8:
        case PixelFormat::BGR8:
            return {PixelFormat::RGB8, 2};
        case PixelFormat::RGBA8:
        case PixelFormat::BGRA8:
            return {PixelFormat::RGBA8, 6};
    }
    return {PixelFormat::RGB8, 2};
}

void writeHeader(FileWriter& out, const Image& image, const Layout& layout,
                 const std::vector<std::uint8_t>& iccp, const PngColours* colours) {
    out.bytes(kSignature.data(), kSignature.size());
    std::uint8_t ihdr[13] = {};
    storeBig32(ihdr, static_cast<std::uint32_t>(image.width));
    storeBig32(ihdr + 4, static_cast<std::uint32_t>(image.height));
    ihdr[8] = layout.bitDepth;  // compression, filter and interlace methods stay 0
    ihdr[9] = layout.colorType;
    writeChunk(out, "IHDR", ihdr, sizeof ihdr);
    if (!iccp.empty()) {
        writeChunk(out, "iCCP", iccp.data(), iccp.size());
    }
    if (colours && !colours->gray()) {
        writeChunk(out, "PLTE", colours->plte().data(), colours->plte().size());
        if (!colours->trns().empty()) {
            writeChunk(out, "tRNS", colours->trns().data(), colours->trns().size());
        }
    }
}

// One strip's piece of the zlib stream and the Adler-32 of its filtered rows.
struct Piece {
    std::vector<std::uint8_t> bytes;
    std::uint32_t adler = 1;
};

}  // namespace

Status writePng(const Image& image, const std::string& path, int level, PieceScheduler* scheduler) {
    if (image.width <= 0 || image.height <= 0) {
        return fail(ErrorCode::Unsupported, "image vide");
    }
    Layout layout = layoutFor(image.format);
    // A colour image of few colours is written as a palette, or as gray at as
    // few bits as its grays need. A gray one stays gray (a palette would make
    // readers see colour), at 8 bits.
    std::optional<PngColours> colours;
    if (image.format != PixelFormat::Gray8 && image.format != PixelFormat::GrayAlpha8) {
        colours = PngColours::of(image, scheduler);
    }
    if (stopRequested()) {
        return stoppedError();  // the count may have been cut short
    }
    if (colours) {
        layout.colorType = colours->gray() ? 0 : 3;
        layout.bitDepth = static_cast<std::uint8_t>(colours->bitDepth());
    }
    const PngColours* samples = colours ? &*colours : nullptr;
    ScratchPool<PngStrips> deflaters(
        [&] { return PngStrips::make(image, layout.rowFormat, samples, level); });
    std::vector<std::size_t> filteredBytes;
    {
        const auto first = deflaters.take();
        if (!first.get()) {
            return fail(ErrorCode::OutOfMemory, "compresseur PNG");
        }
        filteredBytes.resize(static_cast<std::size_t>(first->count()));
        for (std::size_t k = 0; k < filteredBytes.size(); ++k) {
            filteredBytes[k] = first->filteredBytes(static_cast<int>(k));
        }
    }
    std::vector<std::uint8_t> iccp;
    if (!image.icc.empty()) {
        auto data = iccpData(image.icc, level);
        if (!data) {
            return data.error();
        }
        iccp = std::move(data.value());
    }
    auto metadataChunks = pngMetadataChunks(image.metadata, level);
    if (!metadataChunks) {
        return metadataChunks.error();
    }

    FileWriter out(path);
    writeHeader(out, image, layout, iccp, samples);
    for (const PngChunk& c : metadataChunks.value()) {
        writeChunk(out, c.type, c.data.data(), c.data.size());
    }
    const std::size_t strips = filteredBytes.size();
    std::uint32_t adler = 1;
    const auto deflate = [&](std::size_t k, Piece& piece) -> Status {
        if (image.abandoned()) {
            return stoppedError();
        }
        const auto deflater = deflaters.take();
        if (!deflater.get()) {
            return fail(ErrorCode::OutOfMemory);  // no compressor to be had
        }
        if (!deflater->deflate(static_cast<int>(k), piece.bytes, piece.adler)) {
            return fail(ErrorCode::WriteFailed, "compression PNG impossible");
        }
        return Ok{};
    };
    const auto write = [&](std::size_t k, Piece& piece) -> Status {
        adler = adler32Combine(adler, piece.adler, filteredBytes[k]);
        if (k + 1 == strips) {
            std::uint8_t checksum[4];
            storeBig32(checksum, adler);
            piece.bytes.insert(piece.bytes.end(), checksum, checksum + 4);
        }
        writeImageData(out, piece.bytes);
        return Ok{};
    };
    const bool split = scheduler && strips >= kSharedFromStrips;
    if (Status made = makeInOrder<Piece>(split ? scheduler : nullptr, strips, deflate, write);
        !made) {
        // The coding error is the one to tell, not what closing says.
        static_cast<void>(out.finish());
        return made.error();
    }
    writeChunk(out, "IEND", nullptr, 0);
    return out.finish();
}

}  // namespace convertimg::detail

namespace convertimg {

// Level 3: a percent larger than level 4 for a sixth less time (bench/results.md).
constexpr int kPngLevel = 3;

Status encodePng(const Image& image, const EncodeOptions& /*options*/, const std::string& path,
                 RunContext& context) {
    return detail::writePng(image, path, kPngLevel, context.pieces());
}

}  // namespace convertimg
