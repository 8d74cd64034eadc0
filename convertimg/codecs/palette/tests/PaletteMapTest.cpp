// Mapping to a palette: nearest entries, holes kept, see-through entries never
// picked for opaque pixels, and error diffusion only when asked.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/codecs/palette/PaletteMap.h"

namespace convertimg {
namespace {

struct Pixel {
    std::uint8_t r, g, b, a;
};

std::vector<std::uint8_t> map(const std::vector<Pixel>& pixels, int width,
                              const std::vector<std::uint8_t>& palette,
                              std::optional<std::uint8_t> transparent, bool dither) {
    std::vector<std::uint8_t> rgba;
    for (const Pixel& p : pixels) {
        rgba.insert(rgba.end(), {p.r, p.g, p.b, p.a});
    }
    std::array<bool, 256> seeThrough{};
    if (transparent) {
        seeThrough[*transparent] = true;
    }
    std::vector<std::uint8_t> indices(pixels.size(), 0xEE);
    detail::PaletteCells cells(palette, seeThrough);
    detail::PaletteMapper mapper(cells, transparent, dither, width);
    for (std::size_t y = 0; y < pixels.size() / static_cast<std::size_t>(width); ++y) {
        const std::size_t at = y * static_cast<std::size_t>(width);
        mapper.mapRow(rgba.data() + 4 * at, indices.data() + at);
    }
    return indices;
}

struct NearestCase {
    const char* name;
    std::vector<Pixel> pixels;
    std::vector<std::uint8_t> palette;
    std::optional<std::uint8_t> transparent;
    std::vector<std::uint8_t> expected;
};

void PrintTo(const NearestCase& c, std::ostream* out) {
    *out << c.name;
}

class PaletteNearestTest : public ::testing::TestWithParam<NearestCase> {};

TEST_P(PaletteNearestTest, EachPixelGetsTheNearestEntry) {
    const NearestCase& c = GetParam();
    EXPECT_EQ(map(c.pixels, static_cast<int>(c.pixels.size()), c.palette, c.transparent, false),
              c.expected);
}

const std::vector<std::uint8_t> kPrimaries = {0, 0, 0, 255, 0,   0,   0,  255,
                                              0, 0, 0, 255, 255, 255, 255};

const NearestCase kNearestCases[] = {
    {"exact_entries",
     {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}},
     kPrimaries,
     std::nullopt,
     {0, 1, 2, 3, 4}},
    {"near_entries",
     {{20, 10, 5, 255}, {230, 30, 20, 255}, {200, 210, 220, 255}, {10, 40, 200, 255}},
     kPrimaries,
     std::nullopt,
     {0, 1, 4, 3}},
    // Entry 0 is the hole: black pixels go to the other black-ish entry.
    {"holes_and_see_through_entry",
     {{0, 0, 0, 0}, {0, 0, 0, 255}, {255, 0, 0, 0}, {250, 5, 5, 255}},
     {0, 0, 0, 30, 30, 30, 255, 0, 0},
     std::uint8_t{0},
     {0, 1, 0, 2}},
};

INSTANTIATE_TEST_SUITE_P(Pixels, PaletteNearestTest, ::testing::ValuesIn(kNearestCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A flat mid gray over a black and white palette: nearest mapping gives one
// entry everywhere, error diffusion a mix whose mean stays near the gray.
TEST(PaletteDither, SpreadsTheErrorOnlyWhenAsked) {
    constexpr int kSide = 64;
    const std::vector<Pixel> gray(kSide * kSide, Pixel{100, 100, 100, 255});
    const std::vector<std::uint8_t> blackWhite = {0, 0, 0, 255, 255, 255};

    const auto mapped = map(gray, kSide, blackWhite, std::nullopt, false);
    EXPECT_EQ(std::count(mapped.begin(), mapped.end(), 0), kSide * kSide);

    const auto dithered = map(gray, kSide, blackWhite, std::nullopt, true);
    const double whites = static_cast<double>(std::count(dithered.begin(), dithered.end(), 1));
    const double mean = 255.0 * whites / (kSide * kSide);
    EXPECT_NEAR(mean, 100.0, 100.0 * 0.25);
    // Fine grain: no row left all one colour.
    for (int y = 0; y < kSide; ++y) {
        const auto row = dithered.begin() + y * kSide;
        EXPECT_NE(std::count(row, row + kSide, 1), 0) << "row " << y;
        EXPECT_NE(std::count(row, row + kSide, 0), 0) << "row " << y;
    }
}

// Without dither a pixel keeps its left neighbour's entry when the nearest one
// is barely nearer; far off, or after a hole, it takes the nearest. With
// dither every pixel takes the nearest entry to its corrected colour.
struct RunCase {
    const char* name;
    std::vector<Pixel> pixels;
    std::vector<std::uint8_t> palette;
    std::optional<std::uint8_t> transparent;
    bool dither;
    std::vector<std::uint8_t> expected;
};

void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name;
}

// (1,1,0) is at 1 from entry 1 and at 2 from entry 0.
const std::vector<std::uint8_t> kTwoDarks = {0, 0, 0, 1, 1, 1, 255, 255, 255};
const std::vector<std::uint8_t> kTwoDarksAndHole = {0, 0, 0, 1, 1, 1, 0, 0, 0};

const RunCase kRunCases[] = {
    {"barely_nearer_keeps_the_run",
     {{1, 0, 0, 255}, {1, 1, 0, 255}},
     kTwoDarks,
     std::nullopt,
     false,
     {0, 0}},
    {"alone_takes_the_nearest",
     {{1, 1, 0, 255}, {1, 1, 0, 255}},
     kTwoDarks,
     std::nullopt,
     false,
     {1, 1}},
    {"far_nearer_ends_the_run",
     {{1, 0, 0, 255}, {200, 200, 200, 255}},
     kTwoDarks,
     std::nullopt,
     false,
     {0, 2}},
    {"a_hole_ends_the_run",
     {{1, 0, 0, 255}, {0, 0, 0, 0}, {1, 1, 0, 255}},
     kTwoDarksAndHole,
     std::uint8_t{2},
     false,
     {0, 2, 1}},
    {"dither_takes_the_nearest",
     {{1, 0, 0, 255}, {1, 1, 0, 255}},
     kTwoDarks,
     std::nullopt,
     true,
     {0, 1}},
};

class PaletteRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(PaletteRunTest, KeepsTheLeftEntryOnlyWhenBarelyFarther) {
    const RunCase& c = GetParam();
    EXPECT_EQ(map(c.pixels, static_cast<int>(c.pixels.size()), c.palette, c.transparent, c.dither),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, PaletteRunTest, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PaletteDither, HolesStayTransparentAndPaletteColoursStayExact) {
    // Pixels already on the palette carry no error, so dithering changes nothing.
    const std::vector<Pixel> pixels = {{0, 0, 0, 0},     {255, 0, 0, 255}, {0, 0, 255, 255},
                                       {255, 0, 0, 255}, {0, 0, 0, 0},     {0, 0, 255, 255}};
    const std::vector<std::uint8_t> palette = {0, 0, 0, 255, 0, 0, 0, 0, 255};
    EXPECT_EQ(map(pixels, 3, palette, std::uint8_t{0}, true),
              (std::vector<std::uint8_t>{0, 1, 2, 1, 0, 2}));
}

// Rows dithered several at once, each a few pixels behind the one above, get
// the indices that one row at a time gives: narrow rows (fewer pixels than the
// rows' lag), holes, and groups of every size, a group's error carried to the
// next.
TEST(PaletteDither, RowsTakenTogetherMapAsOneAtATime) {
    const std::vector<std::uint8_t> palette = {0,  0,  0,  255, 255, 255, 200, 30,
                                               40, 20, 90, 210, 120, 120, 120};
    std::array<bool, 256> seeThrough{};
    seeThrough[0] = true;
    constexpr int kRows = 23;
    for (const int width : {1, 2, 3, 5, 7, 64}) {
        std::vector<std::uint8_t> rgba;
        for (int i = 0; i < width * kRows; ++i) {
            const bool hole = i % 11 == 4;
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i * 37 % 256),
                                     static_cast<std::uint8_t>(i * 11 % 256),
                                     static_cast<std::uint8_t>(255 - i * 5 % 256),
                                     static_cast<std::uint8_t>(hole ? 0 : 255)});
        }
        const auto w = static_cast<std::size_t>(width);
        const auto rowAt = [&](int y) { return rgba.data() + 4 * w * static_cast<std::size_t>(y); };

        std::vector<std::uint8_t> alone(w * kRows);
        detail::PaletteCells cells(palette, seeThrough);
        detail::PaletteMapper one(cells, std::uint8_t{0}, true, width);
        for (int y = 0; y < kRows; ++y) {
            one.mapRow(rowAt(y), alone.data() + w * y);
        }

        for (int group = 2; group <= detail::PaletteMapper::kLanes; ++group) {
            SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(group) +
                         " rows at once");
            std::vector<std::uint8_t> together(w * kRows, 0xEE);
            detail::PaletteMapper many(cells, std::uint8_t{0}, true, width);
            for (int y = 0; y < kRows; y += group) {
                std::array<const std::uint8_t*, detail::PaletteMapper::kLanes> in{};
                std::array<std::uint8_t*, detail::PaletteMapper::kLanes> out{};
                const int count = std::min(group, kRows - y);
                for (int j = 0; j < count; ++j) {
                    in[static_cast<std::size_t>(j)] = rowAt(y + j);
                    out[static_cast<std::size_t>(j)] = together.data() + w * (y + j);
                }
                many.mapRows(in.data(), out.data(), count);
            }
            EXPECT_EQ(together, alone);
        }
    }
}

}  // namespace
}  // namespace convertimg
