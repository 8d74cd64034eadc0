// PNG decoding through libspng: one context per call, freed by its deleter on
// every path. Writing is PngEncode.cpp.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <spng.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/ExifOrientation.h"
#include "convertimg/codecs/LibraryReasons.h"
#include "convertimg/codecs/png/PngMetadata.h"
#include "convertimg/codecs/png/PngWhole.h"
#include "convertimg/core/HeaderCheck.h"
#include "convertimg/core/IccProfile.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/core/StreamReader.h"

namespace convertimg {
namespace {

// Deflate stores at most 1032 bytes per input byte; 1-bit gray packs 8 pixels a byte.
constexpr std::uint64_t kMaxPixelsPerByte = 1032 * 8;
constexpr std::size_t kMaxChunkBytes = std::size_t{64} << 20;
constexpr std::size_t kMaxChunkCache = std::size_t{128} << 20;

struct ContextDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// libspng's codes, translated at this one place.
Error spngError(int code, const char* doing) {
    ErrorCode kind = ErrorCode::Corrupt;
    switch (code) {
        case SPNG_IO_EOF:
        case SPNG_EOF:
            kind = ErrorCode::Truncated;
            break;
        case SPNG_ESIGNATURE:
            kind = ErrorCode::NotThisFormat;
            break;
        case SPNG_EUSER_WIDTH:
        case SPNG_EUSER_HEIGHT:
        case SPNG_ECHUNK_LIMITS:
        case SPNG_EOVERFLOW:
            kind = ErrorCode::TooLarge;
            break;
        case SPNG_EMEM:
            kind = ErrorCode::OutOfMemory;
            break;
        default:
            break;
    }
    return fail(kind, detail::withReason(doing, detail::spngReason(code)));
}

struct Layout {
    PixelFormat format;
    int spngFormat;
};

// The decoded format keeps gray as gray and alpha only where the file has it.
Layout layoutFor(const spng_ihdr& ihdr, bool hasTrns) {
    const bool gray = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE ||
                      ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
    const bool alpha = hasTrns || ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                       ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (gray && !alpha && ihdr.bit_depth <= 8) {
        return {PixelFormat::Gray8, SPNG_FMT_G8};
    }
    if (gray) {
        return {alpha ? PixelFormat::GrayAlpha8 : PixelFormat::Gray8, SPNG_FMT_RGBA8};
    }
    if (alpha) {
        return {PixelFormat::RGBA8, SPNG_FMT_RGBA8};
    }
    return {PixelFormat::RGB8, SPNG_FMT_RGB8};
}

int readFromFile(spng_ctx*, void* user, void* into, std::size_t length) {
    auto* in = static_cast<StreamReader*>(user);
    return in->read(static_cast<std::uint8_t*>(into), length) == length ? 0 : SPNG_IO_EOF;
}

// Gray rows widened to RGBA by libspng, narrowed back to gray (and alpha).
void narrowGray(const std::uint8_t* rgba, std::uint8_t* out, int width, int channels) {
    for (int x = 0; x < width; ++x, rgba += 4, out += channels) {
        out[0] = rgba[0];
        if (channels == 2) {
            out[1] = rgba[3];
        }
    }
}

}  // namespace

Result<Image> decodePng(const InputFile& file, const DecodeLimits& limits, RunContext& context) {
    if (auto plain = detail::decodePlainPng(file, limits, context)) {
        return std::move(*plain);
    }
    return detail::decodePngStreamed(file, limits, context);
}

namespace detail {

Result<Image> decodePngStreamed(const InputFile& file, const DecodeLimits& limits,
                                RunContext& context) {
    Context ctx(spng_ctx_new(0));
    if (!ctx) {
        return fail(ErrorCode::OutOfMemory, "contexte PNG");
    }
    const auto side =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(limits.maxPixels, 0x7FFFFFFF));
    spng_set_image_limits(ctx.get(), side, side);
    spng_set_chunk_limits(ctx.get(), kMaxChunkBytes, kMaxChunkCache);
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    StreamReader in(file, 0);
    if (int e = spng_set_png_stream(ctx.get(), readFromFile, &in)) {
        return spngError(e, "lecture PNG");
    }
    spng_ihdr ihdr{};
    if (int e = spng_get_ihdr(ctx.get(), &ihdr)) {
        return spngError(e, "en-tête PNG");
    }
    if (auto ok =
            checkCompressedSize(ihdr.width, ihdr.height, file.size(), kMaxPixelsPerByte, limits);
        !ok) {
        return ok.error();
    }
    // Reads the chunks up to the first IDAT: a chunk over the limits fails here.
    spng_trns trns{};
    const int trnsRead = spng_get_trns(ctx.get(), &trns);
    if (trnsRead != 0 && trnsRead != SPNG_ECHUNKAVAIL) {
        return spngError(trnsRead, "blocs PNG");
    }
    const bool hasTrns = trnsRead == 0;
    const Layout layout = layoutFor(ihdr, hasTrns);

    std::size_t size = 0;
    if (int e = spng_decoded_image_size(ctx.get(), layout.spngFormat, &size)) {
        return spngError(e, "taille PNG");
    }
    const int w = static_cast<int>(ihdr.width);
    const int h = static_cast<int>(ihdr.height);
    const bool widened = layout.spngFormat == SPNG_FMT_RGBA8 && layout.format != PixelFormat::RGBA8;
    const std::size_t decodedRow = size / static_cast<std::size_t>(h);
    // Every row is written, or the file is refused.
    Image image = context.uninitialisedImage(w, h, layout.format);

    if (ihdr.interlace_method != SPNG_INTERLACE_NONE) {
        // Passes scatter pixels over the whole image: decoded at once.
        std::vector<std::uint8_t> whole(widened ? size : 0);
        std::uint8_t* target = widened ? whole.data() : image.pixels.data();
        if (int e =
                spng_decode_image(ctx.get(), target, size, layout.spngFormat, SPNG_DECODE_TRNS)) {
            return spngError(e, "données PNG");
        }
        if (widened) {
            for (int y = 0; y < h; ++y) {
                narrowGray(whole.data() + decodedRow * static_cast<std::size_t>(y), image.row(y), w,
                           image.channels());
            }
        }
    } else {
        // Row by row straight into the image, with a stop request read between rows.
        if (int e = spng_decode_image(ctx.get(), nullptr, 0, layout.spngFormat,
                                      SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)) {
            return spngError(e, "données PNG");
        }
        std::vector<std::uint8_t> scratch(widened ? decodedRow : 0);
        for (int y = 0; y < h; ++y) {
            if ((y & 63) == 0 && stopRequested()) {
                return stoppedError();
            }
            std::uint8_t* target = widened ? scratch.data() : image.row(y);
            const int e = spng_decode_row(ctx.get(), target, decodedRow);
            if (e != 0 && !(e == SPNG_EOI && y == h - 1)) {
                return spngError(e, "données PNG");
            }
            if (widened) {
                narrowGray(scratch.data(), image.row(y), w, image.channels());
            }
        }
    }
    // The last IDAT's CRC and the chunks after it are only checked when read.
    if (int e = spng_decode_chunks(ctx.get())) {
        return spngError(e, "fin du fichier PNG");
    }

    spng_iccp iccp{};
    if (spng_get_iccp(ctx.get(), &iccp) == 0 && iccp.profile && iccp.profile_len > 0) {
        attachIccProfile(image,
                         {reinterpret_cast<const std::uint8_t*>(iccp.profile), iccp.profile_len});
    }
    withMetadata(image, pngMetadata(ctx.get()), context);
    return image;
}

}  // namespace detail

}  // namespace convertimg
