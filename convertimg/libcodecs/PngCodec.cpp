// PNG through libspng: one context per call, freed by its deleter on every path.
#include "LibCodecs.h"

#include "OutputFile.h"
#include "core/HeaderCheck.h"
#include "core/PixelRows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <spng.h>

namespace convertimg {
namespace {

// Deflate stores at most 1032 bytes per input byte; 1-bit gray packs 8 pixels a byte.
constexpr std::uint64_t kMaxPixelsPerByte = 1032 * 8;
// Bounds for one chunk (64 MiB) and for the chunks libspng holds in memory together (128 MiB).
// Going over them comes back as SPNG_ECHUNK_LIMITS, which spngError reports as TooLarge.
constexpr std::size_t kMaxChunkBytes = std::size_t{64} << 20;
constexpr std::size_t kMaxChunkCache = std::size_t{128} << 20;

// Speed against size, beside GraphicsMagick's default (zlib level 7, adaptive
// filters) on a 12-megapixel photograph: level 5 with libspng's adaptive filter
// choice wrote 3.8 % more bytes in 2.8 s; level 6 1.5 % more in 5.0 s; level 3
// 12 % more in 1.8 s.
constexpr int kCompressionLevel = 5;
constexpr int kFilterChoice = SPNG_FILTER_CHOICE_ALL;

struct ContextDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// libspng's codes, translated at this one place.
Error spngError(int code, const char* doing) {
    // Codes without a case of their own stay Corrupt, including those met while encoding.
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
    return fail(kind, std::string(doing) + " (" + spng_strerror(code) + ")");
}

// A pair, because libspng cannot produce each of our formats directly: `spngFormat` is what it
// decodes to, `format` what the image ends up as. Where they differ, decodePng drops the extra
// channels.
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
    // libspng's G8 output takes only gray of at most 8 bits without alpha. Other gray goes through
    // RGBA8: a 16-bit gray file without tRNS becomes Gray8, one with tRNS GrayAlpha8.
    if (gray && !alpha && ihdr.bit_depth <= 8) return {PixelFormat::Gray8, SPNG_FMT_G8};
    if (gray) return {alpha ? PixelFormat::GrayAlpha8 : PixelFormat::Gray8, SPNG_FMT_RGBA8};
    if (alpha) return {PixelFormat::RGBA8, SPNG_FMT_RGBA8};
    // Palette images end here too, or one line above when a tRNS chunk gives their entries alpha.
    return {PixelFormat::RGB8, SPNG_FMT_RGB8};
}

}  // namespace

// The order of the calls matters: limits and CRC handling are set before anything is read, the
// header is checked before pixels are allocated, and the tRNS chunk is looked up before the layout
// is chosen.
Result<Image> decodePng(std::span<const std::uint8_t> file, const DecodeLimits& limits) {
    Context ctx(spng_ctx_new(0));
    if (!ctx) return fail(ErrorCode::OutOfMemory, "contexte PNG");
    // The other side is at least 1, so a side longer than maxPixels already means too many pixels.
    // The cap at 2^31 - 1, PNG's own maximum, also lets width and height be cast to int further
    // down.
    const auto side =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(limits.maxPixels, 0x7FFFFFFF));
    spng_set_image_limits(ctx.get(), side, side);
    spng_set_chunk_limits(ctx.get(), kMaxChunkBytes, kMaxChunkCache);
    // The first action is for critical chunks, the second for ancillary ones: a damaged IDAT fails
    // the decoding, while a damaged colour profile is merely dropped.
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    // libspng reads straight from the caller's bytes, which must stay valid as long as the context
    // is in use.
    if (int e = spng_set_png_buffer(ctx.get(), file.data(), file.size())) {
        return spngError(e, "lecture PNG");
    }
    spng_ihdr ihdr{};
    if (int e = spng_get_ihdr(ctx.get(), &ihdr)) return spngError(e, "en-tête PNG");
    // Four channels is the widest layout decoded here. At 8256 pixels a byte, a file of 1000 bytes
    // can account for 8,256,000 pixels at most.
    if (auto ok = checkHeader(HeaderFacts{.width = static_cast<std::int64_t>(ihdr.width),
                                          .height = static_cast<std::int64_t>(ihdr.height),
                                          .channels = 4,
                                          .availableBytes = file.size(),
                                          .maxPixelsPerByte = kMaxPixelsPerByte},
                              limits);
        !ok) {
        return ok.error();
    }
    // Reads the chunks up to the first IDAT: a chunk over the limits fails here.
    spng_trns trns{};
    const int trnsRead = spng_get_trns(ctx.get(), &trns);
    // SPNG_ECHUNKAVAIL only says that the file has no tRNS chunk, so it is not a failure.
    if (trnsRead != 0 && trnsRead != SPNG_ECHUNKAVAIL) return spngError(trnsRead, "blocs PNG");
    const bool hasTrns = trnsRead == 0;
    const Layout layout = layoutFor(ihdr, hasTrns);

    std::size_t size = 0;
    if (int e = spng_decoded_image_size(ctx.get(), layout.spngFormat, &size)) {
        return spngError(e, "taille PNG");
    }
    std::vector<std::uint8_t> decoded(size);
    // SPNG_DECODE_TRNS turns the tRNS chunk into alpha values; without it those pixels would come
    // out opaque.
    if (int e = spng_decode_image(ctx.get(), decoded.data(), size, layout.spngFormat,
                                  SPNG_DECODE_TRNS)) {
        return spngError(e, "données PNG");
    }
    // The last IDAT's CRC and the chunks after it are only checked when read.
    if (int e = spng_decode_chunks(ctx.get())) return spngError(e, "fin du fichier PNG");

    Image image;
    const int w = static_cast<int>(ihdr.width);
    const int h = static_cast<int>(ihdr.height);
    // True only for gray that took the RGBA8 detour. Real RGBA images go to the other branch,
    // where the decoded buffer is already packed as needed and is moved, not copied.
    if (layout.spngFormat == SPNG_FMT_RGBA8 && layout.format != PixelFormat::RGBA8) {
        // Gray widened to RGBA by libspng: keep the gray (and the alpha).
        image = blankImage(w, h, layout.format);
        const int c = image.channels();
        for (std::size_t i = 0, n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
             i < n; ++i) {
            // Red, green and blue are equal in widened gray, so the first byte of the four is
            // enough; the fourth holds the alpha.
            image.pixels[i * c] = decoded[i * 4];
            if (c == 2) image.pixels[i * c + 1] = decoded[i * 4 + 3];
        }
    } else {
        image.width = w;
        image.height = h;
        image.format = layout.format;
        image.stride = static_cast<std::size_t>(w) * static_cast<std::size_t>(image.channels());
        image.pixels = std::move(decoded);
    }

    spng_iccp iccp{};
    // A missing or unreadable profile is no error: the image is returned without one. The bytes
    // belong to the context and are copied before it is freed.
    if (spng_get_iccp(ctx.get(), &iccp) == 0 && iccp.profile && iccp.profile_len > 0) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(iccp.profile);
        image.icc.assign(p, p + iccp.profile_len);
    }
    return image;
}

// The whole PNG is built in memory and `path` is used only by the last call, so a failure while
// encoding leaves the file system untouched.
Status encodePng(const Image& image, const EncodeOptions&, const std::string& path) {
    if (image.width <= 0 || image.height <= 0) {
        return fail(ErrorCode::Unsupported, "image vide");
    }
    // BGR orders are written as RGB; everything else keeps its channels.
    PixelFormat rowFormat = image.format;
    std::uint8_t colorType = SPNG_COLOR_TYPE_TRUECOLOR;
    switch (image.format) {
        case PixelFormat::Gray8:
            colorType = SPNG_COLOR_TYPE_GRAYSCALE;
            break;
        case PixelFormat::GrayAlpha8:
            colorType = SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
            break;
        case PixelFormat::RGB8:
            break;
        case PixelFormat::BGR8:
            rowFormat = PixelFormat::RGB8;
            break;
        case PixelFormat::RGBA8:
            colorType = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
            break;
        case PixelFormat::BGRA8:
            colorType = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
            rowFormat = PixelFormat::RGBA8;
            break;
    }

    Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return fail(ErrorCode::OutOfMemory, "contexte PNG");
    // libspng then allocates and grows the output buffer itself; it is fetched once the last row
    // is in.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel);
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, kFilterChoice);

    // The fields not set below stay 0, which for the interlace method means none, so rows can be
    // passed from top to bottom in one go.
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(image.width);
    ihdr.height = static_cast<std::uint32_t>(image.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = colorType;
    if (int e = spng_set_ihdr(ctx.get(), &ihdr)) return spngError(e, "en-tête PNG");
    if (!image.icc.empty()) {
        spng_iccp iccp{};
        std::snprintf(iccp.profile_name, sizeof iccp.profile_name, "ICC Profile");
        iccp.profile_len = image.icc.size();
        // The cast is there because libspng's struct has a non-const pointer. The profile stays
        // owned by `image`, which outlives the context.
        iccp.profile = const_cast<char*>(reinterpret_cast<const char*>(image.icc.data()));
        if (int e = spng_set_iccp(ctx.get(), &iccp)) return spngError(e, "profil ICC");
    }

    // Progressive mode takes no pixels here, hence the null image; they follow row by row.
    // SPNG_FMT_PNG means rows already in the file's own channel order, which is why BGR rows are
    // converted first. FINALIZE ends the file after the last row.
    if (int e = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG,
                                  SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE)) {
        return spngError(e, "codage PNG");
    }
    const bool convert = rowFormat != image.format;
    const std::size_t rowBytes =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(channelsOf(rowFormat));
    // One row is enough, since each is encoded before the next is converted. It stays empty when
    // rows are passed as they are.
    std::vector<std::uint8_t> scratch(convert ? rowBytes : 0);
    int e = 0;
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.row(y);
        if (convert) {
            convertRow(row, image.format, scratch.data(), rowFormat, image.width);
            row = scratch.data();
        }
        e = spng_encode_row(ctx.get(), row, rowBytes);
        if (e != 0) break;
    }
    // The last row returns SPNG_EOI instead of 0: with three rows, the first two give 0 and the
    // third ends the loop with SPNG_EOI, which is success.
    if (e != 0 && e != SPNG_EOI) return spngError(e, "codage PNG");

    std::size_t size = 0;
    int error = 0;
    // The buffer passes to the caller and was allocated with malloc, so it is released with free
    // and not with the context. When it is null, `error` holds the reason.
    std::unique_ptr<void, decltype(&std::free)> buffer(
        spng_get_png_buffer(ctx.get(), &size, &error), &std::free);
    if (!buffer) return spngError(error, "codage PNG");
    return detail::writeWholeFile(path, {static_cast<const std::uint8_t*>(buffer.get()), size});
}

}  // namespace convertimg
