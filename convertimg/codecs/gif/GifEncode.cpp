// GIF writing: images of at most 256 colours keep their colours exactly;
// others get a palette from libimagequant, made from a sample of the pixels
// and refined on the image's own, and are mapped to it (with Floyd-Steinberg
// when asked) and LZW-coded in bands of rows by the run's free workers, each
// band joined to the file as soon as those above it are written. Nothing of
// the size of the image is held beside the image itself.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <libimagequant.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/gif/GifLzwEncode.h"
#include "convertimg/codecs/gif/GifWriter.h"
#include "convertimg/codecs/palette/ExactColours.h"
#include "convertimg/codecs/palette/PaletteMap.h"
#include "convertimg/codecs/palette/PaletteRefine.h"
#include "convertimg/core/OrderedPieces.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/core/RowBands.h"
#include "convertimg/core/ScratchPool.h"

namespace convertimg {
namespace {

// The fastest speed: the refinement below makes up its quality for less time
// (bench/results.md).
constexpr int kQuantizerSpeed = 10;
// Pixels libimagequant makes the palette from, at the most: a sample of one
// in 9 to 64 of a photograph's pixels gave the same PSNR after refinement, in
// a fraction of the time (bench/results.md).
constexpr std::uint64_t kQuantizerSample = 2'000'000;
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

// What turns the image's pixels into RGBA: nothing when they are RGBA already.
RowConvertFn toRgbaOf(const Image& image) {
    return image.format == PixelFormat::RGBA8 ? nullptr
                                              : rowConverter(image.format, PixelFormat::RGBA8);
}

// `count` pixels of the image's layout as RGBA with alpha cut to 0 or 255;
// fully transparent pixels all become (0,0,0,0).
void thresholded(RowConvertFn toRgba, const std::uint8_t* in, std::uint8_t* out, int count) {
    if (toRgba) {
        toRgba(in, out, count);
    } else {
        std::memcpy(out, in, 4 * static_cast<std::size_t>(count));
    }
    for (std::size_t i = 0; i < 4 * static_cast<std::size_t>(count); i += 4) {
        if (out[i + 3] < kAlphaThreshold) {
            out[i] = out[i + 1] = out[i + 2] = out[i + 3] = 0;
        } else {
            out[i + 3] = 255;
        }
    }
}

// Rows are made a few at a time where they are read: a whole RGBA copy was 4
// bytes a pixel beside the image. Each of `slots` holds the last row made in it.
class RgbaRows {
  public:
    explicit RgbaRows(const Image& image, std::size_t slots = 1)
        : image_(image),
          toRgba_(toRgbaOf(image)),
          rowBytes_(4 * static_cast<std::size_t>(image.width)),
          rows_(rowBytes_ * slots) {}

    const std::uint8_t* operator()(int y, std::size_t slot = 0) {
        std::uint8_t* row = rows_.data() + rowBytes_ * slot;
        thresholded(toRgba_, image_.row(y), row, image_.width);
        return row;
    }

  private:
    const Image& image_;
    const RowConvertFn toRgba_;
    const std::size_t rowBytes_;
    std::vector<std::uint8_t> rows_;
};

// Every `step`-th pixel of every `step`-th row, the columns shifting by one
// from one sampled row to the next, as RgbaRows gives them: what
// libimagequant makes the palette from.
class SampledRows {
  public:
    explicit SampledRows(const Image& image) : image_(image), toRgba_(toRgbaOf(image)) {
        const auto sampled = [&](int s) {
            return static_cast<std::uint64_t>(std::max(1, image.width / s)) *
                   static_cast<std::uint64_t>(std::max(1, image.height / s));
        };
        while (sampled(step_) > kQuantizerSample) {
            ++step_;
        }
    }
    int width() const { return std::max(1, image_.width / step_); }
    int height() const { return std::max(1, image_.height / step_); }

    // For libimagequant, which asks for rows into its own buffer, maybe from
    // several threads: nothing shared is written.
    static void intoLiq(liq_color rowOut[], int y, int width, void* self) {
        const auto* rows = static_cast<const SampledRows*>(self);
        const Image& image = rows->image_;
        const int sourceY = y * rows->step_;
        const std::uint8_t* source = image.row(sourceY);
        const auto channels = static_cast<std::size_t>(image.channels());
        auto* out = reinterpret_cast<std::uint8_t*>(rowOut);
        for (int x = 0; x < width; ++x, out += 4) {
            const int sourceX = std::min(image.width - 1, x * rows->step_ + y % rows->step_);
            thresholded(rows->toRgba_, source + channels * static_cast<std::size_t>(sourceX), out,
                        1);
        }
    }

  private:
    const Image& image_;
    const RowConvertFn toRgba_;
    int step_ = 1;
};

// The image's own colours when there are at most 256 of them; a photograph
// stops after a few rows.
std::optional<detail::ExactColours> exactColours(const Image& image, RgbaRows& rows) {
    auto colours = std::make_optional<detail::ExactColours>();
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* p = rows(y);
        for (int x = 0; x < image.width; ++x, p += 4) {
            if (!colours->add(p)) {
                return std::nullopt;
            }
        }
    }
    return colours;
}

// libimagequant's OpenMP threads gained little on the quantizing and then
// spun on the cores that our workers map rows on (bench/results.md), so it
// runs on the calling thread alone. OpenMP's calls are looked up in the
// runtime libimagequant brought in, if any, so that no second one is linked.
class OneOpenMpThread {
  public:
    OneOpenMpThread() {
        using SetFn = void (*)(int);
        using GetFn = int (*)();
        static const auto set = reinterpret_cast<SetFn>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
        static const auto get = reinterpret_cast<GetFn>(dlsym(RTLD_DEFAULT, "omp_get_max_threads"));
        if (!set || !get) {
            return;
        }
        set_ = set;
        before_ = get();
        set_(1);
    }
    ~OneOpenMpThread() {
        if (set_) {
            set_(before_);
        }
    }
    OneOpenMpThread(const OneOpenMpThread&) = delete;
    OneOpenMpThread& operator=(const OneOpenMpThread&) = delete;

  private:
    void (*set_)(int) = nullptr;
    int before_ = 1;
};

Result<Palette> quantized(const Image& source) {
    const OneOpenMpThread alone;
    std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
    if (!attr) {
        return fail(ErrorCode::OutOfMemory, "quantification des couleurs");
    }
    liq_set_speed(attr.get(), kQuantizerSpeed);
    liq_set_max_colors(attr.get(), 256);
    SampledRows sample(source);
    std::unique_ptr<liq_image, ImageDeleter> image(liq_image_create_custom(
        attr.get(), &SampledRows::intoLiq, &sample, sample.width(), sample.height(), 0));
    if (!image) {
        return fail(ErrorCode::OutOfMemory, "quantification des couleurs");
    }
    liq_result* raw = nullptr;
    const liq_error quantizing = liq_image_quantize(image.get(), attr.get(), &raw);
    if (quantizing == LIQ_OUT_OF_MEMORY) {
        return fail(ErrorCode::OutOfMemory);
    }
    if (quantizing != LIQ_OK || !raw) {
        return fail(ErrorCode::WriteFailed, "palette GIF introuvable");
    }
    std::unique_ptr<liq_result, ResultDeleter> result(raw);

    const liq_palette* found = liq_get_palette(result.get());
    Palette out;
    for (unsigned i = 0; i < found->count; ++i) {
        const liq_color& c = found->entries[i];
        if (c.a < kAlphaThreshold) {
            out.seeThrough[i] = true;
            if (!out.transparent) {
                out.transparent = static_cast<std::uint8_t>(i);
            }
        }
        out.rgb.insert(out.rgb.end(), {c.r, c.g, c.b});
    }
    return out;
}

// How a band's pixels become indices: the image's own colours, or the
// nearest entries of a palette, dithered or not.
struct Mapping {
    const detail::ExactColours* exact = nullptr;
    const Palette* palette = nullptr;
    detail::PaletteCells* cells = nullptr;  // the palette's, shared by every band's search
    bool dither = false;
};

// What a worker maps and codes bands with: its own rows (as many as are
// dithered at once), its own colour search and its own LZW table.
struct BandCoder {
    BandCoder(const Image& image, const Mapping& how, int codeSize)
        : image(image),
          rgbAsIs(!how.exact && image.format == PixelFormat::RGB8),
          rows(image, rgbaSlots(rgbAsIs, how.dither)),
          lzw(codeSize) {
        if (how.exact) {
            exact.emplace(*how.exact);  // a copy: its look-ups keep the last colour
        } else {
            mapper.emplace(*how.cells, how.palette->transparent, how.dither, image.width,
                           rgbAsIs ? 3 : 4);
            if (how.dither) {
                discarded.resize(kLanes * static_cast<std::size_t>(image.width));
            }
        }
    }
    // Row y as the palette search reads it: an RGB image's own, any other made
    // RGBA in `slot` of the rows.
    const std::uint8_t* mapperRow(int y, std::size_t slot = 0) {
        return rgbAsIs ? image.row(y) : rows(y, slot);
    }
    static constexpr std::size_t kLanes = detail::PaletteMapper::kLanes;
    // Rows made RGBA at once: as many as are dithered together, none for an
    // RGB image.
    static std::size_t rgbaSlots(bool rgbAsIs, bool dither) {
        if (rgbAsIs) {
            return 0;
        }
        return dither ? kLanes : 1;
    }
    const Image& image;
    const bool rgbAsIs;
    RgbaRows rows;
    std::optional<detail::ExactColours> exact;
    std::optional<detail::PaletteMapper> mapper;
    std::vector<std::uint8_t> indices;    // the band's
    std::vector<std::uint8_t> discarded;  // indices of rows dithered for their error only
    detail::LzwCoder lzw;
};

// Indices of this many bytes are coded as one piece of LZW: each piece starts
// its table afresh, which cost photographs 0.2 to 0.3 % in size here, 0.7 to
// 1.2 % with pieces of 256 KiB (bench/results.md).
constexpr std::size_t kBandBytes = 1024 * 1024;
// A dithered band starts with the error of this many rows above it, dithered
// again from none: it then carries on as if dithered from the top, with no
// seam to see, for the same PSNR (bench/results.md).
constexpr int kLeadInRows = 8;
// Dithered bands are this many lead-ins long at the least, so that lead-ins
// cost at most an eighth more.
constexpr int kLeadInsABand = 8;

// Rows [from, to) dithered a few at a time, their indices one row after
// another at `out`, or dropped when it is null.
void ditherRows(BandCoder& coder, std::size_t width, int from, int to, std::uint8_t* out) {
    std::array<const std::uint8_t*, BandCoder::kLanes> in{};
    std::array<std::uint8_t*, BandCoder::kLanes> indices{};
    for (int y = from; y < to; y += static_cast<int>(BandCoder::kLanes)) {
        const auto count = std::min(BandCoder::kLanes, static_cast<std::size_t>(to - y));
        for (std::size_t j = 0; j < count; ++j) {
            in[j] = coder.mapperRow(y + static_cast<int>(j), j);
            indices[j] = out ? out + width * (static_cast<std::size_t>(y - from) + j)
                             : coder.discarded.data() + width * j;
        }
        coder.mapper->mapRows(in.data(), indices.data(), static_cast<int>(count));
    }
}

void mapBand(BandCoder& coder, const Image& image, int first, int rows) {
    const auto width = static_cast<std::size_t>(image.width);
    std::uint8_t* out = coder.indices.data();
    if (coder.exact) {
        for (int y = first; y < first + rows; ++y, out += width) {
            const std::uint8_t* rgba = coder.rows(y);
            for (std::size_t x = 0; x < width; ++x) {
                out[x] = coder.exact->indexOf(rgba + 4 * x);
            }
        }
    } else if (!coder.discarded.empty()) {
        coder.mapper->restart();
        ditherRows(coder, width, std::max(0, first - kLeadInRows), first, nullptr);
        ditherRows(coder, width, first, first + rows, out);
    } else {
        for (int y = first; y < first + rows; ++y, out += width) {
            coder.mapper->mapRowAlone(coder.mapperRow(y), out);
        }
    }
}

// Bands of rows are mapped and LZW-coded by any of the scheduler's workers
// and joined in order by the writer. Rows without dither are independent; a
// dithered band takes the error of the rows above it from its own lead-in.
// The bands are the same whoever codes them, and so are the bytes written.
Status writeBands(detail::GifWriter& writer, const Image& image, const Mapping& how,
                  PieceScheduler* scheduler) {
    const int width = image.width, height = image.height;
    ScratchPool<BandCoder> coders(
        [&] { return std::make_unique<BandCoder>(image, how, writer.codeSize()); });
    const std::size_t rowBytes = static_cast<std::size_t>(width);
    const std::size_t leastRows = how.dither ? kLeadInRows * kLeadInsABand : 1;
    const RowBands cut(height, rowBytes, std::max(kBandBytes, rowBytes * leastRows));
    const std::size_t bands = cut.count();
    const auto code = [&](std::size_t k, detail::LzwPiece& piece) -> Status {
        const int first = cut.first(k);
        const int rows = cut.last(k) - first;
        const auto coder = coders.take();
        if (!coder.get()) {
            return fail(ErrorCode::OutOfMemory);
        }
        coder->indices.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows));
        mapBand(*coder.get(), image, first, rows);
        coder->lzw.code(coder->indices, k + 1 == bands, piece);
        return Ok{};
    };
    const auto put = [&](std::size_t, detail::LzwPiece& piece) { return writer.putPiece(piece); };
    const bool split = scheduler && bands >= 2;
    if (Status made = makeInOrder<detail::LzwPiece>(split ? scheduler : nullptr, bands, code, put);
        !made) {
        return made;
    }
    return writer.finish();
}

}  // namespace

Status encodeGif(const Image& image, const EncodeOptions& options, const std::string& path,
                 RunContext& context) {
    const int width = image.width, height = image.height;
    if (width <= 0 || height <= 0) {
        return fail(ErrorCode::Unsupported, "dimensions impossibles en GIF (" +
                                                std::to_string(width) + " x " +
                                                std::to_string(height) + ")");
    }
    if (width > kMaxGifSide || height > kMaxGifSide) {
        return fail(ErrorCode::TooLarge, "un fichier GIF est limité à 65535 pixels de côté");
    }
    RgbaRows rows(image);

    if (std::optional<detail::ExactColours> exact = exactColours(image, rows)) {
        Result<detail::GifWriter> writer =
            detail::GifWriter::open(path, width, height, exact->palette(), exact->transparent());
        if (!writer) {
            return writer.error();
        }
        return writeBands(writer.value(), image, Mapping{.exact = &*exact}, context.pieces());
    }

    Result<Palette> found = quantized(image);
    if (!found) {
        return found.error();
    }
    Palette& palette = found.value();
    const detail::RgbaRowsFor rowsFor = [&image] {
        return [own = std::make_shared<RgbaRows>(image)](int y) { return (*own)(y); };
    };
    if (Status refined =
            detail::refinePalette(rowsFor, width, height, palette.rgb, palette.seeThrough,
                                  kRefinePasses, kRefineStep, context.pieces());
        !refined) {
        return refined;
    }
    Result<detail::GifWriter> writer =
        detail::GifWriter::open(path, width, height, palette.rgb, palette.transparent);
    if (!writer) {
        return writer.error();
    }
    detail::PaletteCells cells(palette.rgb, palette.seeThrough);
    return writeBands(writer.value(), image,
                      Mapping{.palette = &palette, .cells = &cells, .dither = options.dither},
                      context.pieces());
}

}  // namespace convertimg
