/*
 * Makes the images that tests feed to codecs and the measures they judge the results by.
 * makePattern paints an Image in a chosen layout, and toRgba brings a layout back to tightly
 * packed RGBA bytes. The other pixel helpers work on that form, four bytes a pixel, and expect
 * whole pixels. Those that change pixels take their vector by value, so the caller's copy stays as
 * it was. fakeIccProfile stands apart and supplies bytes for metadata tests.
 */
#include "convertimg/testsupport/TestImages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace convertimg::test {

Image makePattern(int width, int height, PixelFormat format, bool bottomUp) {
    Image image;
    image.width = width;
    image.height = height;
    image.format = format;
    image.bottomUp = bottomUp;
    const int c = channelsOf(format);
    image.stride =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(c) + 3;  // padded rows
    // The pixel loop overwrites the pixel bytes, so 0xEE stays in the three padding bytes of each
    // row. Code that takes the rows as contiguous picks up these bytes and shifts what follows.
    image.pixels.assign(image.stride * static_cast<std::size_t>(height), 0xEE);
    // Gentle slopes (at most about 8 levels a pixel) keep JPEG's chroma subsampling honest.
    const auto ramp = [](int i, int n, int lo, int hi) {
        // The divisor is at least an eighth of the range, so a small image covers just part of it.
        // With width 10 and 30 to 220 it is max(9, 23) = 23, and the last column gets 30 + 190 * 9
        // / 23 = 104; with width 101 it is 100 and the last column reaches 220.
        const int span = std::max(n - 1, std::abs(hi - lo) / 8);
        return static_cast<std::uint8_t>(lo + (hi - lo) * i / std::max(span, 1));
    };
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.row(y);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t r = ramp(x, width, 30, 220);
            const std::uint8_t g = ramp(y, height, 200, 40);
            const std::uint8_t b = ramp(x + y, width + height - 1, 60, 180);
            // Alpha runs on from one row to the next. It needs 32 pixels to reach 255: a 4x4 image
            // ends at 255 * 15 / 31 = 123.
            const std::uint8_t a = ramp(y * width + x, width * height, 0, 255);
            std::uint8_t* p = row + x * c;
            switch (format) {
                case PixelFormat::Gray8:
                    p[0] = r;
                    break;
                case PixelFormat::GrayAlpha8:
                    p[0] = r, p[1] = a;
                    break;
                case PixelFormat::RGB8:
                    p[0] = r, p[1] = g, p[2] = b;
                    break;
                case PixelFormat::BGR8:
                    p[0] = b, p[1] = g, p[2] = r;
                    break;
                case PixelFormat::RGBA8:
                    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
                    break;
                case PixelFormat::BGRA8:
                    p[0] = b, p[1] = g, p[2] = r, p[3] = a;
                    break;
            }
        }
    }
    return image;
}

// Gray is repeated into the three colours, BGR orders are swapped, and layouts without alpha get
// 255. Pixels are addressed from the start of their row, so padding never reaches the output.
std::vector<std::uint8_t> toRgba(const Image& image) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(image.width) * image.height * 4);
    const int c = image.channels();
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.row(y);
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = row + x * c;
            switch (image.format) {
                case PixelFormat::Gray8:
                    out.insert(out.end(), {p[0], p[0], p[0], 255});
                    break;
                case PixelFormat::GrayAlpha8:
                    out.insert(out.end(), {p[0], p[0], p[0], p[1]});
                    break;
                case PixelFormat::RGB8:
                    out.insert(out.end(), {p[0], p[1], p[2], 255});
                    break;
                case PixelFormat::BGR8:
                    out.insert(out.end(), {p[2], p[1], p[0], 255});
                    break;
                case PixelFormat::RGBA8:
                    out.insert(out.end(), {p[0], p[1], p[2], p[3]});
                    break;
                case PixelFormat::BGRA8:
                    out.insert(out.end(), {p[2], p[1], p[0], p[3]});
                    break;
            }
        }
    }
    return out;
}

std::vector<Rgba> pixelsOf(const Image& image) {
    const std::vector<std::uint8_t> rgba = toRgba(image);
    std::vector<Rgba> out;
    out.reserve(rgba.size() / 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        out.push_back({rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]});
    }
    return out;
}

std::vector<std::uint8_t> flattenOnWhite(std::vector<std::uint8_t> rgba) {
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const int a = rgba[i + 3];
        for (int k = 0; k < 3; ++k) {
            // Adding 127 rounds the division to the nearest level. Colour 100 at alpha 128 gives
            // (12800 + 32385 + 127) / 255 = 177. Alpha 255 leaves the colour as it is, and alpha 0
            // gives 255.
            rgba[i + k] =
                static_cast<std::uint8_t>((rgba[i + k] * a + 255 * (255 - a) + 127) / 255);
        }
        rgba[i + 3] = 255;
    }
    return rgba;
}

std::vector<std::uint8_t> thresholdAlpha(std::vector<std::uint8_t> rgba) {
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        // 127 becomes 0 and 128 becomes 255. This must come before hideTransparent, which zeroes
        // colour only where alpha is already exactly 0.
        rgba[i + 3] = rgba[i + 3] < 128 ? 0 : 255;
    }
    return hideTransparent(std::move(rgba));
}

std::vector<std::uint8_t> hideTransparent(std::vector<std::uint8_t> rgba) {
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        if (rgba[i + 3] == 0) {
            rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
        }
    }
    return rgba;
}

// Unequal sizes or empty input score 0 dB, so a test that asks for a minimum fails on them. Alpha
// bytes count in the mean like colour: if the three colours are each off by 2 and alpha matches,
// the mean square error is 12 / 4 = 3, about 43.4 dB.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) {
        return 0.0;
    }
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    // Equal input would otherwise divide by zero below.
    if (sum == 0) {
        return std::numeric_limits<double>::infinity();
    }
    return 10.0 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

std::size_t countColours(const std::vector<std::uint8_t>& rgba) {
    std::set<std::uint32_t> seen;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        // Alpha is part of the key, so one colour at two alphas counts twice. Colours under alpha
        // 0 count too unless hideTransparent ran first.
        seen.insert(std::uint32_t{rgba[i]} << 24 | std::uint32_t{rgba[i + 1]} << 16 |
                    std::uint32_t{rgba[i + 2]} << 8 | rgba[i + 3]);
    }
    return seen.size();
}

std::string firstDifference(const std::vector<std::uint8_t>& a,
                            const std::vector<std::uint8_t>& b) {
    // Sizes come first because the loop indexes both vectors by the length of a.
    if (a.size() != b.size()) {
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    }
    for (std::size_t i = 0; i < a.size(); i += 4) {
        for (int k = 0; k < 4; ++k) {
            if (a[i + k] != b[i + k]) {
                // Byte offset 20 is pixel 5. All four channels are printed, though one differing
                // channel is enough to stop here.
                std::string s = "pixel " + std::to_string(i / 4) + ": ";
                for (int j = 0; j < 4; ++j) {
                    s += std::to_string(a[i + j]) + " ";
                }
                s += "vs ";
                for (int j = 0; j < 4; ++j) {
                    s += std::to_string(b[i + j]) + " ";
                }
                return s;
            }
        }
    }
    return "none";
}

std::vector<std::uint8_t> fakeIccProfile(std::size_t bytes, const char* colourSpace) {
    // The 128-byte minimum keeps the write at offsets 16 to 19 inside the vector, even when 0
    // bytes are asked for.
    std::vector<std::uint8_t> profile(std::max<std::size_t>(bytes, 128));
    for (std::size_t i = 0; i < profile.size(); ++i) {
        // The values wrap at 256: index 36 gives 255 and index 37 gives 6. Any 256 consecutive
        // bytes are all different, so lost or swapped pieces show up in a comparison unless they
        // moved by a multiple of 256.
        profile[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    // An ICC header keeps its colour space signature here. Exactly four characters are copied,
    // hence the trailing blank in "RGB ".
    std::copy(colourSpace, colourSpace + 4, profile.begin() + 16);
    return profile;
}

}  // namespace convertimg::test
