/*
 * Rewrites rows of pixels between six layouts through a table of converters built at compile time,
 * one for each pair of layouts. A converter loads each pixel into a common 8-bit RGBA value and
 * stores it in the target layout, or copies the whole row when both layouts are equal. The table
 * is looked up once for an image or a reader, and the function pointer then serves its rows.
 * Whole-image copies and RowReader both rest on this lookup; the two image makers pass on to the
 * shared inline RunContext.
 */
#include "convertimg/core/PixelRows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "convertimg/core/RunContext.h"

namespace convertimg {

namespace {

// The common form between load and store: straight 8-bit channels, with a = 255 for layouts that
// carry no alpha.
struct Rgba {
    std::uint8_t r, g, b, a;
};

template <PixelFormat F>
inline Rgba load(const std::uint8_t* p) {
    if constexpr (F == PixelFormat::Gray8) {
        return {p[0], p[0], p[0], 255};
    }
    if constexpr (F == PixelFormat::GrayAlpha8) {
        return {p[0], p[0], p[0], p[1]};
    }
    if constexpr (F == PixelFormat::RGB8) {
        return {p[0], p[1], p[2], 255};
    }
    if constexpr (F == PixelFormat::BGR8) {
        return {p[2], p[1], p[0], 255};
    }
    if constexpr (F == PixelFormat::RGBA8) {
        return {p[0], p[1], p[2], p[3]};
    }
    if constexpr (F == PixelFormat::BGRA8) {
        return {p[2], p[1], p[0], p[3]};
    }
}

// c over white with coverage a, rounded: (c*a + 255*(255-a)) / 255.
inline std::uint8_t overWhite(std::uint8_t c, std::uint8_t a) {
    // The added 127 rounds to nearest: c = 10, a = 200 gives (2000 + 14025 + 127) / 255 = 63,
    // where the exact value is 62.8. With c = 255 the result is 255 for any a, so the cast cannot
    // lose bits.
    return static_cast<std::uint8_t>((unsigned{c} * a + 255u * (255u - a) + 127u) / 255u);
}

// The weights sum to 65536, so a pixel with r = g = b = v comes back as exactly v and gray passes
// through unchanged. Pure red gives (19595 * 255 + 32768) >> 16 = 76.
inline std::uint8_t luma(const Rgba& c) {
    // ITU-R BT.601 weights in 16-bit fixed point.
    return static_cast<std::uint8_t>((19595u * c.r + 38470u * c.g + 7471u * c.b + 32768u) >> 16);
}

template <PixelFormat F>
inline void store(std::uint8_t* p, Rgba c) {
    // Flattening comes before the channels are written, so Gray8 takes the luma of the colour
    // already laid over white. Targets with alpha keep colour and coverage as they were loaded.
    if constexpr (!hasAlpha(F)) {
        if (c.a != 255) {
            c.r = overWhite(c.r, c.a);
            c.g = overWhite(c.g, c.a);
            c.b = overWhite(c.b, c.a);
        }
    }
    if constexpr (F == PixelFormat::Gray8) {
        p[0] = luma(c);
    }
    if constexpr (F == PixelFormat::GrayAlpha8) {
        p[0] = luma(c);
        p[1] = c.a;
    }
    if constexpr (F == PixelFormat::RGB8) {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    if constexpr (F == PixelFormat::BGR8) {
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    }
    if constexpr (F == PixelFormat::RGBA8) {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
    }
    if constexpr (F == PixelFormat::BGRA8) {
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        p[3] = c.a;
    }
}

template <PixelFormat From, PixelFormat To>
void convertPixels(const std::uint8_t* source, std::uint8_t* target, int width) {
    if constexpr (From == To) {
        std::memcpy(target, source, static_cast<std::size_t>(width) * channelsOf(From));
    } else {
        constexpr int inStep = channelsOf(From);
        constexpr int outStep = channelsOf(To);
        for (int x = 0; x < width; ++x, source += inStep, target += outStep) {
            store<To>(target, load<From>(source));
        }
    }
}

// Enumerator values serve as indices below, so this must cover PixelFormat's values from 0 up
// without a gap. A new layout needs this count raised and a branch in both load and store.
constexpr std::size_t kFormats = 6;

template <PixelFormat From, std::size_t... To>
constexpr std::array<RowConvertFn, kFormats> rowFor(std::index_sequence<To...>) {
    return {&convertPixels<From, static_cast<PixelFormat>(To)>...};
}

template <std::size_t... From>
constexpr std::array<std::array<RowConvertFn, kFormats>, kFormats> table(
    std::index_sequence<From...>) {
    return {rowFor<static_cast<PixelFormat>(From)>(std::make_index_sequence<kFormats>{})...};
}

// Indexed [from][to]; the outer index sequence makes the rows and the inner one each row's
// entries.
constexpr auto kConverters = table(std::make_index_sequence<kFormats>{});

}  // namespace

RowConvertFn rowConverter(PixelFormat from, PixelFormat to) {
    // The indices are not checked: both formats must be among the kFormats values.
    return kConverters[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)];
}

void convertRow(const std::uint8_t* source, PixelFormat from, std::uint8_t* target, PixelFormat to,
                int width) {
    rowConverter(from, to)(source, target, width);
}

std::vector<std::uint8_t> packedPixels(const Image& image, PixelFormat to) {
    // Widened before multiplying, so that a large image's byte count is not computed in int.
    const std::size_t rowBytes =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(channelsOf(to));
    std::vector<std::uint8_t> out(rowBytes * static_cast<std::size_t>(image.height));
    const RowConvertFn convert = rowConverter(image.format, to);
    for (int y = 0; y < image.height; ++y) {
        convert(image.row(y), out.data() + rowBytes * static_cast<std::size_t>(y), image.width);
    }
    return out;
}

Image uninitialisedImage(int width, int height, PixelFormat format) {
    return RunContext::inlineOnly().uninitialisedImage(width, height, format);
}

Image blankImage(int width, int height, PixelFormat format) {
    return RunContext::inlineOnly().blankImage(width, height, format);
}

// A null convert_ marks the direct case. The reader keeps a reference, so the image must outlive
// it and keep its format and width.
RowReader::RowReader(const Image& image, PixelFormat wanted)
    : image_(image),
      wanted_(wanted),
      convert_(image.format == wanted ? nullptr : rowConverter(image.format, wanted)) {
    // rowBytes() reads image_ and wanted_, both set by now. The direct case leaves the scratch row
    // empty.
    if (convert_) {
        scratch_.resize(rowBytes());
    }
}

std::size_t RowReader::rowBytes() const {
    return static_cast<std::size_t>(image_.width) * channelsOf(wanted_);
}

const std::uint8_t* RowReader::row(int y) {
    if (!convert_) {
        return image_.row(y);
    }
    convert_(image_.row(y), scratch_.data(), image_.width);
    return scratch_.data();
}

}  // namespace convertimg
