// GIF writing: images of at most 256 colours keep their colours exactly;
// others get a palette from libimagequant, refined on the image's own pixels,
// and are mapped to it (with Floyd-Steinberg when asked) a row at a time, each
// row handed to giflib as soon as it is mapped. Nothing of the size of the
// image is held beside the image itself.
#include "convertimg/libcodecs/LibCodecs.h"

#include "convertimg/core/OrderedPieces.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/core/ScratchPool.h"
#include "convertimg/libcodecs/ExactColours.h"
#include "convertimg/libcodecs/GifWriter.h"
#include "convertimg/libcodecs/PaletteMap.h"
#include "convertimg/libcodecs/PaletteRefine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <libimagequant.h>

namespace convertimg {
namespace {

// The fastest speed: the refinement below makes up its quality for less time
// (bench/results.md).
constexpr int kQuantizerSpeed = 10;
// Two k-means passes over every fourth pixel each way: more gained little.
constexpr int kRefinePasses = 2;
constexpr int kRefineStep = 4;
constexpr int kAlphaThreshold = 128;
constexpr int kMaxGifSide = 65535;

struct Palette {
    std::vector<std::uint8_t> rgb;  // RGB triples
    std::optional<std::uint8_t> transparent;
    std::array<bool, 256> seeThrough{};  // never picked for an opaque pixel
};

struct AttrDeleter {
    void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct ImageDeleter {
    void operator()(liq_image* i) const { liq_image_destroy(i); }
};
struct ResultDeleter {
    void operator()(liq_result* r) const { liq_result_destroy(r); }
};

// Row y of the image as RGBA with alpha cut to 0 or 255; fully transparent
// pixels all become (0,0,0,0). Rows are made one at a time where they are
// read: a whole RGBA copy was 4 bytes a pixel beside the image.
void thresholdedRow(const Image& image, RowConvertFn toRgba, int y, std::uint8_t* out) {
    if (toRgba)
        toRgba(image.row(y), out, image.width);
    else
        std::memcpy(out, image.row(y), 4 * static_cast<std::size_t>(image.width));
    for (std::size_t i = 0; i < 4 * static_cast<std::size_t>(image.width); i += 4) {
        if (out[i + 3] < kAlphaThreshold) {
            out[i] = out[i + 1] = out[i + 2] = out[i + 3] = 0;
        } else {
            out[i + 3] = 255;
        }
    }
}

class RgbaRows {
  public:
    explicit RgbaRows(const Image& image)
        : image_(image),
          toRgba_(image.format == PixelFormat::RGBA8
                      ? nullptr
                      : rowConverter(image.format, PixelFormat::RGBA8)),
          row_(4 * static_cast<std::size_t>(image.width)) {}

    const std::uint8_t* operator()(int y) {
        thresholdedRow(image_, toRgba_, y, row_.data());
        return row_.data();
    }
    // For libimagequant, which asks for rows into its own buffer, maybe from
    // several threads: nothing shared is written.
    static void intoLiq(liq_color rowOut[], int y, int, void* self) {
        const auto* rows = static_cast<const RgbaRows*>(self);
        thresholdedRow(rows->image_, rows->toRgba_, y, reinterpret_cast<std::uint8_t*>(rowOut));
    }

  private:
    const Image& image_;
    const RowConvertFn toRgba_;
    std::vector<std::uint8_t> row_;
};

// The image's own colours when there are at most 256 of them; a photograph
// stops after a few rows.
std::optional<detail::ExactColours> exactColours(const Image& image, RgbaRows& rows) {
    auto colours = std::make_optional<detail::ExactColours>();
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* p = rows(y);
        for (int x = 0; x < image.width; ++x, p += 4) {
            if (!colours->add(p)) return std::nullopt;
        }
    }
    return colours;
}

Result<Palette> quantized(const Image& source, RgbaRows& rows) {
    std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
    if (!attr) return fail(ErrorCode::OutOfMemory, "quantification des couleurs");
    liq_set_speed(attr.get(), kQuantizerSpeed);
    liq_set_max_colors(attr.get(), 256);
    std::unique_ptr<liq_image, ImageDeleter> image(liq_image_create_custom(
        attr.get(), &RgbaRows::intoLiq, &rows, source.width, source.height, 0));
    if (!image) return fail(ErrorCode::OutOfMemory, "quantification des couleurs");
    liq_result* raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || !raw) {
        return fail(ErrorCode::WriteFailed, "palette GIF introuvable");
    }
    std::unique_ptr<liq_result, ResultDeleter> result(raw);

    const liq_palette* found = liq_get_palette(result.get());
    Palette out;
    for (unsigned i = 0; i < found->count; ++i) {
        const liq_color& c = found->entries[i];
        if (c.a < kAlphaThreshold) {
            out.seeThrough[i] = true;
            if (!out.transparent) out.transparent = static_cast<std::uint8_t>(i);
        }
        out.rgb.insert(out.rgb.end(), {c.r, c.g, c.b});
    }
    return out;
}

Status writeRows(detail::GifWriter& writer, int width, int height, RgbaRows& rows,
                 const auto& mapRow) {
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        mapRow(rows(y), indices.data());
        if (Status put = writer.putRow(indices.data()); !put) return put;
    }
    return writer.finish();
}

// What a worker maps rows with: its own rows and its own colour search,
// whose tables fill as it goes.
struct RowMapper {
    RowMapper(const Image& image, const Palette& palette, bool dither)
        : rows(image),
          mapper(palette.rgb, palette.transparent, palette.seeThrough, dither, image.width) {}
    RgbaRows rows;
    detail::PaletteMapper mapper;
};

// Indices of this many bytes go to the writer at a time.
constexpr std::size_t kBandBytes = 64 * 1024;

// Without dither rows are independent: bands of them are mapped by any of the
// scheduler's workers, each with its own colour search, and handed to the
// writer in order, whose LZW stays serial. Dithered rows take their error from
// the row above and are mapped in order on this thread (rows that followed
// the row above on other threads wrote the same bytes, but took longer here:
// bench/results.md).
Status writeMapped(detail::GifWriter& writer, const Image& image, const Palette& palette,
                   bool dither, PieceScheduler* scheduler) {
    const int width = image.width, height = image.height;
    if (dither) {
        RowMapper one(image, palette, true);
        return writeRows(
            writer, width, height, one.rows,
            [&](const std::uint8_t* rgba, std::uint8_t* out) { one.mapper.mapRow(rgba, out); });
    }
    ScratchPool<RowMapper> mappers(
        [&] { return std::make_unique<RowMapper>(image, palette, false); });
    const int bandRows =
        static_cast<int>(std::max<std::size_t>(1, kBandBytes / static_cast<std::size_t>(width)));
    const std::size_t bands = static_cast<std::size_t>((height + bandRows - 1) / bandRows);
    const auto map = [&](std::size_t k, std::vector<std::uint8_t>& band) -> Status {
        const int first = static_cast<int>(k) * bandRows;
        const int rows = std::min(bandRows, height - first);
        band.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows));
        const auto worker = mappers.take();
        if (!worker.get()) return fail(ErrorCode::OutOfMemory);
        for (int i = 0; i < rows; ++i)
            worker->mapper.mapRowAlone(worker->rows(first + i),
                                       band.data() + static_cast<std::size_t>(width) * i);
        return Ok{};
    };
    const auto put = [&](std::size_t k, std::vector<std::uint8_t>& band) -> Status {
        const int first = static_cast<int>(k) * bandRows;
        const int rows = std::min(bandRows, height - first);
        for (int i = 0; i < rows; ++i)
            if (Status done = writer.putRow(band.data() + static_cast<std::size_t>(width) * i);
                !done)
                return done;
        return Ok{};
    };
    const bool split = scheduler && bands >= 8;
    if (Status made =
            makeInOrder<std::vector<std::uint8_t>>(split ? scheduler : nullptr, bands, map, put);
        !made)
        return made;
    return writer.finish();
}

}  // namespace

Status encodeGif(const Image& image, const EncodeOptions& options, const std::string& path) {
    const int width = image.width, height = image.height;
    if (width <= 0 || height <= 0 || width > kMaxGifSide || height > kMaxGifSide) {
        return fail(ErrorCode::Unsupported, "dimensions impossibles en GIF (" +
                                                std::to_string(width) + " x " +
                                                std::to_string(height) + ")");
    }
    RgbaRows rows(image);

    if (std::optional<detail::ExactColours> exact = exactColours(image, rows)) {
        Result<detail::GifWriter> writer =
            detail::GifWriter::open(path, width, height, exact->palette(), exact->transparent());
        if (!writer) return writer.error();
        const int w = width;
        return writeRows(writer.value(), width, height, rows,
                         [&](const std::uint8_t* rgba, std::uint8_t* out) {
                             for (int x = 0; x < w; ++x) out[x] = exact->indexOf(rgba + 4 * x);
                         });
    }

    Result<Palette> found = quantized(image, rows);
    if (!found) return found.error();
    Palette& palette = found.value();
    detail::refinePalette(std::ref(rows), width, height, palette.rgb, palette.seeThrough,
                          kRefinePasses, kRefineStep);
    Result<detail::GifWriter> writer =
        detail::GifWriter::open(path, width, height, palette.rgb, palette.transparent);
    if (!writer) return writer.error();
    return writeMapped(writer.value(), image, palette, options.dither, options.pieces);
}

}  // namespace convertimg
