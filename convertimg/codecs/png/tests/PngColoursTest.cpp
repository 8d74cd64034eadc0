// Images of few colours go out as palette or low-depth gray PNGs. libpng, which
// shares no code with the writer, reads each file back; the header must say the
// layout that was chosen.
#include <array>
#include <chrono>
#include <future>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/png/PngColours.h"
#include "convertimg/codecs/png/tests/PngReference.h"
#include "convertimg/testsupport/Helpers.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

using test::decodeWithLibpng;
using test::readFile;
using test::TempDir;

using Rgba = std::array<std::uint8_t, 4>;

// Pixels cycle through `colours` in a pattern that changes along both axes, so
// that neither rows nor columns repeat; rows carry padding.
Image imageOf(const std::vector<Rgba>& colours, int width, int height, PixelFormat format,
              bool bottomUp) {
    Image image;
    image.width = width;
    image.height = height;
    image.format = format;
    image.bottomUp = bottomUp;
    const int c = channelsOf(format);
    image.stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(c) + 5;
    image.pixels.assign(image.stride * static_cast<std::size_t>(height), 0xA5);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba& k =
                colours[static_cast<std::size_t>(x / 3 + y * 5 + x * y) % colours.size()];
            std::uint8_t* p = image.row(y) + x * c;
            switch (format) {
                case PixelFormat::Gray8:
                    p[0] = k[0];
                    break;
                case PixelFormat::GrayAlpha8:
                    p[0] = k[0], p[1] = k[3];
                    break;
                case PixelFormat::RGB8:
                    p[0] = k[0], p[1] = k[1], p[2] = k[2];
                    break;
                case PixelFormat::BGR8:
                    p[0] = k[2], p[1] = k[1], p[2] = k[0];
                    break;
                case PixelFormat::RGBA8:
                    p[0] = k[0], p[1] = k[1], p[2] = k[2], p[3] = k[3];
                    break;
                case PixelFormat::BGRA8:
                    p[0] = k[2], p[1] = k[1], p[2] = k[0], p[3] = k[3];
                    break;
            }
        }
    }
    return image;
}

// Distinct colours: red alone tells the first 256 apart.
std::vector<Rgba> spread(int n, std::uint8_t alpha = 255) {
    std::vector<Rgba> colours;
    for (int i = 0; i < n; ++i) {
        colours.push_back({static_cast<std::uint8_t>(i * 37),
                           static_cast<std::uint8_t>(i / 256 * 100 + i % 7),
                           static_cast<std::uint8_t>(255 - i % 256), alpha});
    }
    return colours;
}

std::vector<Rgba> grays(std::initializer_list<int> values) {
    std::vector<Rgba> colours;
    for (int v : values) {
        const auto g = static_cast<std::uint8_t>(v);
        colours.push_back({g, g, g, 255});
    }
    return colours;
}

struct Chunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

// The chunks of a PNG in file order.
std::vector<Chunk> chunksOf(const std::vector<std::uint8_t>& file) {
    std::vector<Chunk> chunks;
    for (std::size_t at = 8; at + 8 <= file.size();) {
        const std::size_t length = std::size_t{file[at]} << 24 | std::size_t{file[at + 1]} << 16 |
                                   std::size_t{file[at + 2]} << 8 | file[at + 3];
        const auto start = file.begin() + static_cast<std::ptrdiff_t>(at);
        const std::size_t end = std::min(file.size(), at + 8 + length);
        chunks.push_back({std::string(start + 4, start + 8),
                          {start + 8, file.begin() + static_cast<std::ptrdiff_t>(end)}});
        at += 12 + length;
    }
    return chunks;
}

std::vector<std::string> chunkTypes(const std::vector<std::uint8_t>& file) {
    std::vector<std::string> types;
    for (const Chunk& c : chunksOf(file)) {
        types.push_back(c.type);
    }
    return types;
}

// The data of the first chunk of that type, empty when there is none.
std::vector<std::uint8_t> chunkData(const std::vector<std::uint8_t>& file,
                                    const std::string& type) {
    for (Chunk& c : chunksOf(file)) {
        if (c.type == type) {
            return std::move(c.data);
        }
    }
    return {};
}

struct ColoursCase {
    const char* name;
    std::vector<Rgba> colours;
    PixelFormat format;
    bool bottomUp;
    int width;
    int colourType;  // as IHDR says
    int bitDepth;
    bool transparency;  // a tRNS chunk
};

void PrintTo(const ColoursCase& c, std::ostream* out) {
    *out << c.name;
}

class PngColoursTest : public ::testing::TestWithParam<ColoursCase> {};

TEST_P(PngColoursTest, FewColoursTakeTheSmallestLayout) {
    const ColoursCase& c = GetParam();
    const Image image = imageOf(c.colours, c.width, 29, c.format, c.bottomUp);
    TempDir dir;
    const auto path = dir.file("few.png");
    ASSERT_TRUE(encodePng(image, EncodeOptions{}, path.string(), RunContext::inlineOnly()));
    const std::vector<std::uint8_t> bytes = readFile(path);

    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes[24], c.bitDepth);
    EXPECT_EQ(bytes[25], c.colourType);
    const auto types = chunkTypes(bytes);
    EXPECT_EQ(std::count(types.begin(), types.end(), "PLTE"), c.colourType == 3 ? 1 : 0);
    EXPECT_EQ(std::count(types.begin(), types.end(), "tRNS"), c.transparency ? 1 : 0);

    const auto reference = decodeWithLibpng(bytes);
    ASSERT_TRUE(reference.has_value()) << "libpng refused the file";
    const std::vector<std::uint8_t> expected = test::toRgba(image);
    EXPECT_TRUE(reference->rgba == expected) << test::firstDifference(reference->rgba, expected);
    const auto own = decodePng(MemoryFile(bytes), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(own) << message(own.error());
    EXPECT_TRUE(test::toRgba(own.value()) == expected);
}

std::vector<ColoursCase> coloursCases() {
    std::vector<Rgba> translucent = spread(40);
    translucent[7][3] = 0;
    translucent[31][3] = 128;
    std::vector<Rgba> grayAlpha = grays({0, 90, 200});
    grayAlpha.push_back({90, 90, 90, 10});
    // Widths of 1, 31, 33 and 37 pixels end rows inside a byte at every depth.
    return {
        {"two_colours_1_bit", spread(2), PixelFormat::RGB8, false, 37, 3, 1, false},
        {"four_colours_2_bits", spread(4), PixelFormat::BGR8, true, 31, 3, 2, false},
        {"sixteen_colours_4_bits", spread(16), PixelFormat::RGB8, false, 33, 3, 4, false},
        {"seventeen_colours_8_bits", spread(17), PixelFormat::BGRA8, false, 40, 3, 8, false},
        {"full_palette", spread(256), PixelFormat::RGB8, false, 300, 3, 8, false},
        {"one_colour_too_many", spread(257), PixelFormat::RGB8, false, 300, 2, 8, false},
        {"one_colour_too_many_alpha", spread(257, 200), PixelFormat::RGBA8, false, 300, 6, 8,
         false},
        {"translucent_entries", translucent, PixelFormat::RGBA8, false, 37, 3, 8, true},
        {"gray_alpha_stays_gray_alpha", grayAlpha, PixelFormat::GrayAlpha8, false, 33, 4, 8, false},
        {"black_and_white_1_bit", grays({0, 255}), PixelFormat::RGB8, false, 37, 0, 1, false},
        {"gray_steps_of_85_2_bits", grays({0, 85, 170, 255}), PixelFormat::BGR8, true, 31, 0, 2,
         false},
        {"gray_steps_of_17_4_bits", grays({17, 34, 238}), PixelFormat::RGBA8, false, 33, 0, 4,
         false},
        {"any_gray_8_bits", grays({3, 100, 101, 250}), PixelFormat::RGB8, false, 1, 0, 8, false},
        {"one_colour", spread(1), PixelFormat::RGB8, false, 1, 3, 1, false},
        {"gray_image_stays_8_bit_gray", grays({0, 255}), PixelFormat::Gray8, false, 37, 0, 8,
         false},
    };
}

INSTANTIATE_TEST_SUITE_P(Images, PngColoursTest, ::testing::ValuesIn(coloursCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Colours are counted in bands of rows on every worker (bands of 2^20 pixels:
// four here), then merged. Each band below brings colours of its own, so
// that a merge in another order, or one that lost a band's excess, shows.
struct BandsCase {
    const char* name;
    int colours;  // of spread(colours)
    int perBand;  // a band's rows use entries [band * step, band * step + perBand)
    int step;
    int colourType;  // as IHDR says
};

void PrintTo(const BandsCase& c, std::ostream* out) {
    *out << c.name;
}

class PngColoursBands : public ::testing::TestWithParam<BandsCase> {};

TEST_P(PngColoursBands, HelpersWriteTheBytesOfOneThread) {
    const BandsCase& c = GetParam();
    constexpr int kWidth = 2000;
    constexpr int kHeight = 1600;
    const std::vector<Rgba> colours = spread(c.colours);
    Image image = imageOf({colours[0]}, kWidth, kHeight, PixelFormat::RGB8, false);
    const int bandRows = (1 << 20) / kWidth;
    for (int y = 0; y < kHeight; ++y) {
        const int first = y / bandRows * c.step;
        for (int x = 0; x < kWidth; ++x) {
            const int entry = first + (x / 2 + y * 3 + x * y) % c.perBand;
            const Rgba& k = colours[static_cast<std::size_t>(entry)];
            std::copy_n(k.begin(), 3, image.row(y) + 3 * x);
        }
    }
    TempDir dir;
    const auto alone = dir.file("alone.png");
    ASSERT_TRUE(encodePng(image, EncodeOptions{}, alone.string(), RunContext::inlineOnly()));
    const auto helped = dir.file("helped.png");
    {
        test::SchedulerWithHelpers helpers(6);
        RunContext sharing(helpers.get());
        ASSERT_TRUE(encodePng(image, EncodeOptions{}, helped.string(), sharing));
    }
    const std::vector<std::uint8_t> bytes = readFile(helped);
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes[25], c.colourType);
    EXPECT_TRUE(bytes == readFile(alone));
    if (c.colourType == 3) {
        // PLTE lists the colours in the order a scan of rows meets them.
        std::vector<std::uint8_t> scanOrder;
        std::set<std::uint32_t> seen;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::uint8_t* p = image.row(y) + 3 * x;
                if (seen.insert(p[0] | p[1] << 8 | p[2] << 16).second) {
                    scanOrder.insert(scanOrder.end(), p, p + 3);
                }
            }
        }
        EXPECT_TRUE(chunkData(bytes, "PLTE") == scanOrder);
    }
    const auto reference = decodeWithLibpng(bytes);
    ASSERT_TRUE(reference.has_value()) << "libpng refused the file";
    EXPECT_TRUE(reference->rgba == test::toRgba(image));
}

INSTANTIATE_TEST_SUITE_P(Images, PngColoursBands,
                         ::testing::Values(
                             // Later bands add colours: the palette lists them in scan order.
                             BandsCase{"new_colours_in_every_band", 256, 100, 52, 3},
                             // Each band holds at most 256, all of them together 257.
                             BandsCase{"just_over_256_across_bands", 257, 254, 1, 2},
                             BandsCase{"over_256_in_every_band", 257, 257, 0, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// An image still being decoded: a photograph's first rows already hold too
// many colours, and the scan says so without waiting for the other bands' rows.
TEST(PngColoursEarly, APhotographBeingDecodedIsJudgedOnItsFirstRows) {
    constexpr int kWidth = 256;
    constexpr int kHeight = 4 * (1 << 20) / kWidth;  // four bands
    Image image = imageOf({Rgba{0, 0, 0}}, kWidth, kHeight, PixelFormat::RGB8, false);
    std::mt19937 random(3);
    for (int y = 0; y < 64; ++y) {
        for (std::size_t i = 0; i < image.stride; ++i) {
            image.row(y)[i] = static_cast<std::uint8_t>(random());
        }
    }
    RowsReady rows;
    rows.publish(64);  // the rest is still to be decoded
    image.rowsReady = &rows;
    test::SchedulerWithHelpers helpers(4);
    auto judged = std::async(std::launch::async, [&] {
        return detail::PngColours::of(image, helpers.get()).has_value();
    });
    const bool inTime = judged.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    rows.publish(RowsReady::kAll);  // releases a scan that waited
    EXPECT_TRUE(inTime);
    EXPECT_FALSE(judged.get());
}

}  // namespace
}  // namespace convertimg
