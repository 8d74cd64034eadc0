// Colour counting for the PNG writer: a GIF's or a drawing's few colours go
// out as a palette (or gray samples), a third of the bytes of RGB before
// deflate and far fewer after it.
#include "convertimg/codecs/png/PngColours.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <type_traits>

#include "convertimg/core/RowBands.h"

namespace convertimg::detail {
namespace {

constexpr std::uint32_t pack(unsigned r, unsigned g, unsigned b, unsigned a) {
    return r | g << 8 | b << 16 | a << 24;
}

template <PixelFormat F>
std::uint32_t colourAt(const std::uint8_t* p) {
    if constexpr (F == PixelFormat::Gray8) {
        return pack(p[0], p[0], p[0], 255);
    }
    if constexpr (F == PixelFormat::GrayAlpha8) {
        return pack(p[0], p[0], p[0], p[1]);
    }
    if constexpr (F == PixelFormat::RGB8) {
        return pack(p[0], p[1], p[2], 255);
    }
    if constexpr (F == PixelFormat::BGR8) {
        return pack(p[2], p[1], p[0], 255);
    }
    if constexpr (F == PixelFormat::RGBA8) {
        return pack(p[0], p[1], p[2], p[3]);
    }
    if constexpr (F == PixelFormat::BGRA8) {
        return pack(p[2], p[1], p[0], p[3]);
    }
    return 0;
}

// Calls fn with the format as a compile-time constant, so that the pixel loops
// read each layout without a per-pixel branch.
template <class Fn>
void withFormat(PixelFormat format, Fn&& fn) {
    switch (format) {
        case PixelFormat::Gray8:
            return fn(std::integral_constant<PixelFormat, PixelFormat::Gray8>{});
        case PixelFormat::GrayAlpha8:
            return fn(std::integral_constant<PixelFormat, PixelFormat::GrayAlpha8>{});
        case PixelFormat::RGB8:
            return fn(std::integral_constant<PixelFormat, PixelFormat::RGB8>{});
        case PixelFormat::BGR8:
            return fn(std::integral_constant<PixelFormat, PixelFormat::BGR8>{});
        case PixelFormat::RGBA8:
            return fn(std::integral_constant<PixelFormat, PixelFormat::RGBA8>{});
        case PixelFormat::BGRA8:
            return fn(std::integral_constant<PixelFormat, PixelFormat::BGRA8>{});
    }
}

constexpr unsigned slotHash(std::uint32_t colour, int slots) {
    return (colour * 2654435761u) >> (32 - std::countr_zero(static_cast<unsigned>(slots)));
}

// The fewest bits per gray sample that hold every value exactly (255 at 1
// bit, multiples of 85 at 2, of 17 at 4).
int grayDepth(const std::vector<std::uint32_t>& colours) {
    for (int depth : {1, 2, 4}) {
        const unsigned step = 255u / ((1u << depth) - 1);
        if (std::all_of(colours.begin(), colours.end(),
                        [step](std::uint32_t c) { return (c & 0xFF) % step == 0; })) {
            return depth;
        }
    }
    return 8;
}

constexpr int indexDepth(std::size_t count) {
    return count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
}

}  // namespace

int PngColours::slotOf(std::uint32_t colour) const {
    unsigned slot = slotHash(colour, kSlots);
    while (slots_[slot] != 0 && static_cast<std::uint32_t>(slots_[slot]) != colour) {
        slot = (slot + 1) % kSlots;
    }
    return static_cast<int>(slot);
}

namespace {

// Bands of about this many pixels are scanned by one worker.
constexpr std::size_t kBandPixels = std::size_t{1} << 20;

// The distinct colours of a band of rows in the order they first appear, as
// long as there are at most 256.
struct BandColours {
    std::vector<std::uint32_t> colours;
    bool tooMany = false;
};

}  // namespace

bool PngColours::add(std::uint32_t colour, std::vector<std::uint32_t>& colours) {
    const int slot = slotOf(colour);
    if (slots_[static_cast<std::size_t>(slot)] != 0) {
        return true;
    }
    if (colours.size() == 256) {
        return false;
    }
    slots_[static_cast<std::size_t>(slot)] = std::uint64_t{1} << 32 | colour;
    colours.push_back(colour);
    return true;
}

std::optional<PngColours> PngColours::of(const Image& image, PieceScheduler* scheduler) {
    // Bands are scanned on their own, then their colours are merged in band
    // order: the palette lists colours as a scan of the whole image meets
    // them, however many workers there are. A photograph's bands stop at
    // their 257th colour, and the others as soon as one has.
    const RowBands rows(image.height, static_cast<std::size_t>(image.width), kBandPixels);
    std::vector<BandColours> bands(rows.count());
    for (BandColours& band : bands) {
        band.colours.reserve(256);
    }
    std::atomic<bool> anyTooMany = false;
    const auto scan = [&](std::size_t k) {
        BandColours& band = bands[k];
        PngColours seen;
        withFormat(image.format, [&](auto format) {
            constexpr PixelFormat F = decltype(format)::value;
            const int bpp = channelsOf(F);
            for (int y = rows.first(k); y < rows.last(k) && !band.tooMany; ++y) {
                if (anyTooMany.load(std::memory_order_relaxed)) {
                    band.tooMany = true;
                    break;
                }
                const std::uint8_t* p = image.row(y);
                std::uint32_t last = colourAt<F>(p) ^ 1;  // differs from the first pixel
                for (int x = 0; x < image.width; ++x, p += bpp) {
                    const std::uint32_t c = colourAt<F>(p);
                    if (c == last) {
                        continue;
                    }
                    last = c;
                    if (!seen.add(c, band.colours)) {
                        band.tooMany = true;
                        anyTooMany = true;
                        break;
                    }
                }
            }
        });
    };
    // An image still being decoded is scanned in turn: bands further down
    // would wait for their rows after the first had met its 257th colour.
    if (!runPieces(image.rowsReady ? nullptr : scheduler, bands.size(), scan)) {
        return std::nullopt;
    }

    PngColours result;
    std::vector<std::uint32_t> colours;
    colours.reserve(256);
    bool tooMany = false;
    for (const BandColours& band : bands) {
        tooMany = tooMany || band.tooMany;
        for (std::size_t i = 0; i < band.colours.size() && !tooMany; ++i) {
            tooMany = !result.add(band.colours[i], colours);
        }
    }
    if (tooMany) {
        return std::nullopt;
    }

    result.gray_ = std::all_of(colours.begin(), colours.end(), [](std::uint32_t c) {
        return c >> 24 == 255 && (c & 0xFF) == (c >> 8 & 0xFF) && (c & 0xFF) == (c >> 16 & 0xFF);
    });
    if (result.gray_) {
        result.bitDepth_ = grayDepth(colours);
        const unsigned step = 255u / ((1u << result.bitDepth_) - 1);
        for (std::uint32_t c : colours) {
            result.slots_[static_cast<std::size_t>(result.slotOf(c))] =
                std::uint64_t{(c & 0xFF) / step + 1} << 32 | c;
        }
        return result;
    }

    // tRNS lists the alpha of the first entries only: the translucent ones go first.
    std::stable_partition(colours.begin(), colours.end(),
                          [](std::uint32_t c) { return c >> 24 != 255; });
    result.bitDepth_ = indexDepth(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::uint32_t c = colours[i];
        result.slots_[static_cast<std::size_t>(result.slotOf(c))] = std::uint64_t{i + 1} << 32 | c;
        result.plte_.insert(result.plte_.end(),
                            {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                             static_cast<std::uint8_t>(c >> 16)});
        if (c >> 24 != 255) {
            result.trns_.push_back(static_cast<std::uint8_t>(c >> 24));
        }
    }
    return result;
}

void PngColours::packRow(const Image& image, int y, std::uint8_t* out) const {
    withFormat(image.format, [&](auto format) {
        constexpr PixelFormat F = decltype(format)::value;
        const int bpp = channelsOf(F);
        const std::uint8_t* p = image.row(y);
        std::uint32_t last = colourAt<F>(p);
        std::uint8_t sample = sampleOf(last);
        if (bitDepth_ == 8) {
            for (int x = 0; x < image.width; ++x, p += bpp) {
                const std::uint32_t c = colourAt<F>(p);
                if (c != last) {
                    last = c;
                    sample = sampleOf(c);
                }
                out[x] = sample;
            }
            return;
        }
        unsigned acc = 0;
        int bits = 0;
        for (int x = 0; x < image.width; ++x, p += bpp) {
            const std::uint32_t c = colourAt<F>(p);
            if (c != last) {
                last = c;
                sample = sampleOf(c);
            }
            acc = acc << bitDepth_ | sample;
            bits += bitDepth_;
            if (bits == 8) {
                *out++ = static_cast<std::uint8_t>(acc);
                acc = 0;
                bits = 0;
            }
        }
        if (bits > 0) {
            *out = static_cast<std::uint8_t>(acc << (8 - bits));
        }
    });
}

}  // namespace convertimg::detail
