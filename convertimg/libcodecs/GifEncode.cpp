// GIF writing: libimagequant chooses the palette and maps the pixels (with
// Floyd-Steinberg when asked), cgif writes the GIF89a. Images of at most 256
// colours skip the quantiser and keep their colours exactly.
#include "LibCodecs.h"

#include "OutputFile.h"
#include "PaletteMap.h"
#include "core/PixelRows.h"

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <cgif.h>
#include <libimagequant.h>

namespace convertimg {
namespace {

// libimagequant's speed runs from 1 (best) to 10 (fastest), 4 by default. On an
// 11-megapixel photograph 10 made the palette in 0.32 s against 1.04 s at 8,
// at the same PSNR (36.5 dB mapped, 33.5 dB dithered); a palette made from a
// subsample through a histogram was no faster. Mapping the pixels takes 0.35 s,
// or 2.6 s with dithering.
constexpr int kQuantizerSpeed = 10;
constexpr int kAlphaThreshold = 128;
constexpr int kMaxGifSide = 65535;

struct Indexed {
    std::vector<std::uint8_t> palette;  // RGB triples
    std::vector<std::uint8_t> indices;  // one per pixel
    std::optional<std::uint8_t> transparent;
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

// The image's own colours when there are at most 256 of them.
std::optional<Indexed> exactPalette(const Image& image) {
    RgbaRows rows(image);
    Indexed out;
    const auto w = static_cast<std::size_t>(image.width);
    // Grown a row at a time: a photograph stops after a few rows, and its
    // indices are never touched.
    out.indices.reserve(w * static_cast<std::size_t>(image.height));
    std::unordered_map<std::uint32_t, std::uint8_t> seen;
    std::uint32_t last = 0;
    std::uint8_t lastIndex = 0;
    bool haveLast = false;
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* p = rows(y);
        out.indices.resize(w * static_cast<std::size_t>(y + 1));
        std::uint8_t* indices = out.indices.data() + w * static_cast<std::size_t>(y);
        for (std::size_t x = 0; x < w; ++x, p += 4) {
            const std::uint32_t key = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                                      std::uint32_t{p[2]} << 8 | p[3];
            if (!haveLast || key != last) {
                auto [it, added] = seen.try_emplace(key, static_cast<std::uint8_t>(seen.size()));
                if (added) {
                    if (seen.size() > 256) return std::nullopt;
                    out.palette.insert(out.palette.end(), {p[0], p[1], p[2]});
                    if (p[3] == 0) out.transparent = it->second;
                }
                last = key, lastIndex = it->second, haveLast = true;
            }
            indices[x] = lastIndex;
        }
    }
    return out;
}

Result<Indexed> quantized(const Image& source, bool dither) {
    const int width = source.width, height = source.height;
    RgbaRows rows(source);
    std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
    if (!attr) return fail(ErrorCode::OutOfMemory, "quantification des couleurs");
    liq_set_speed(attr.get(), kQuantizerSpeed);
    liq_set_max_colors(attr.get(), 256);
    std::unique_ptr<liq_image, ImageDeleter> image(
        liq_image_create_custom(attr.get(), &RgbaRows::intoLiq, &rows, width, height, 0));
    if (!image) return fail(ErrorCode::OutOfMemory, "quantification des couleurs");
    liq_result* raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || !raw) {
        return fail(ErrorCode::WriteFailed, "palette GIF introuvable");
    }
    std::unique_ptr<liq_result, ResultDeleter> result(raw);

    const liq_palette* palette = liq_get_palette(result.get());
    Indexed out;
    std::array<bool, 256> seeThrough{};
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color& c = palette->entries[i];
        if (c.a < kAlphaThreshold) {
            seeThrough[i] = true;
            if (!out.transparent) out.transparent = static_cast<std::uint8_t>(i);
        }
        out.palette.insert(out.palette.end(), {c.r, c.g, c.b});
    }
    image.reset();  // whatever libimagequant kept of the pixels
    out.indices.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    detail::mapToPalette(std::ref(rows), width, height, out.palette, out.transparent, seeThrough,
                         dither, out.indices.data());
    return out;
}

// Swaps palette entries 0 and `index`, and the pixels that use them.
void moveToFront(Indexed& pic, std::uint8_t index) {
    if (index == 0) return;
    for (int k = 0; k < 3; ++k) std::swap(pic.palette[k], pic.palette[3 * index + k]);
    for (auto& i : pic.indices) {
        if (i == index) {
            i = 0;
        } else if (i == 0) {
            i = index;
        }
    }
    pic.transparent = 0;
}

int appendTo(void* context, const std::uint8_t* data, const std::size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    out->insert(out->end(), data, data + size);
    return CGIF_OK;
}

}  // namespace

Status encodeGif(const Image& image, const EncodeOptions& options, const std::string& path) {
    if (image.width <= 0 || image.height <= 0 || image.width > kMaxGifSide ||
        image.height > kMaxGifSide) {
        return fail(ErrorCode::Unsupported, "dimensions impossibles en GIF (" +
                                                std::to_string(image.width) + " x " +
                                                std::to_string(image.height) + ")");
    }
    std::optional<Indexed> exact = exactPalette(image);
    Result<Indexed> indexed =
        exact ? Result<Indexed>(std::move(*exact)) : quantized(image, options.dither);
    if (!indexed) return indexed.error();
    Indexed& pic = indexed.value();

    // This cgif marks transparency only as "the first palette entry", and writes
    // the graphic control extension that carries it only for animations: one
    // frame flagged as an animation that does not loop is a still GIF89a with it.
    if (pic.transparent) moveToFront(pic, *pic.transparent);

    std::vector<std::uint8_t> bytes;
    CGIF_Config config{};
    if (pic.transparent) {
        config.attrFlags = CGIF_ATTR_HAS_TRANSPARENCY | CGIF_ATTR_IS_ANIMATED | CGIF_ATTR_NO_LOOP;
    }
    config.pGlobalPalette = pic.palette.data();
    config.numGlobalPaletteEntries = static_cast<std::uint16_t>(pic.palette.size() / 3);
    config.width = static_cast<std::uint16_t>(image.width);
    config.height = static_cast<std::uint16_t>(image.height);
    config.pWriteFn = appendTo;
    config.pContext = &bytes;
    CGIF* gif = cgif_newgif(&config);
    if (!gif) return fail(ErrorCode::WriteFailed, "codage GIF impossible");

    CGIF_FrameConfig frame{};
    frame.pImageData = pic.indices.data();
    const int added = cgif_addframe(gif, &frame);
    const int closed = cgif_close(gif);  // frees the encoder whatever happened before
    if (added != CGIF_OK || closed != CGIF_OK) {
        return fail(ErrorCode::WriteFailed, "codage GIF impossible (code " +
                                                std::to_string(added != CGIF_OK ? added : closed) +
                                                ")");
    }
    return detail::writeWholeFile(path, bytes);
}

}  // namespace convertimg
