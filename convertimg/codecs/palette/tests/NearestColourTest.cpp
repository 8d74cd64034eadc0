// The nearest-colour search against a comparison with every entry, and the
// palette refinement that uses it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <latch>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/codecs/palette/NearestColour.h"
#include "convertimg/codecs/palette/PaletteRefine.h"
#include "convertimg/testsupport/Helpers.h"

namespace convertimg {
namespace {

using SeeThrough = std::array<bool, 256>;

int bruteNearest(const std::vector<std::uint8_t>& palette, const SeeThrough& seeThrough, int r,
                 int g, int b) {
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < palette.size() / 3; ++i) {
        if (seeThrough[i]) {
            continue;
        }
        const int dr = r - palette[3 * i], dg = g - palette[3 * i + 1], db = b - palette[3 * i + 2];
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d, best = static_cast<int>(i);
        }
    }
    return best;
}

struct PaletteCase {
    const char* name;
    std::vector<std::uint8_t> palette;
    SeeThrough seeThrough;
};

void PrintTo(const PaletteCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<std::uint8_t> randomPalette(int entries, int lo, int hi, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(lo, hi);
    std::vector<std::uint8_t> palette;
    for (int i = 0; i < 3 * entries; ++i) {
        palette.push_back(static_cast<std::uint8_t>(value(rng)));
    }
    return palette;
}

// Every eighth entry see-through: they must never be picked.
SeeThrough everyEighth() {
    SeeThrough s{};
    for (std::size_t i = 0; i < s.size(); i += 8) {
        s[i] = true;
    }
    return s;
}

// Entries on a lattice 4 apart: many colours sit at equal distance from two
// or more entries, where the lowest index must win.
std::vector<std::uint8_t> latticePalette() {
    std::vector<std::uint8_t> palette;
    for (int r = 0; r < 8; ++r) {
        for (int g = 0; g < 8; ++g) {
            for (int b = 0; b < 4; ++b) {
                palette.insert(palette.end(), {static_cast<std::uint8_t>(100 + 4 * r),
                                               static_cast<std::uint8_t>(100 + 4 * g),
                                               static_cast<std::uint8_t>(100 + 4 * b)});
            }
        }
    }
    return palette;
}

const PaletteCase kPalettes[] = {
    {"random256", randomPalette(256, 0, 255, 1), {}},
    // A photograph's palette: all of it in a small part of the cube.
    {"clustered256", randomPalette(256, 90, 140, 2), {}},
    {"two_entries", {10, 200, 30, 240, 20, 100}, {}},
    {"one_entry", {128, 64, 32}, {}},
    {"duplicates", {50, 50, 50, 50, 50, 50, 200, 10, 10, 200, 10, 10}, {}},
    {"lattice_ties", latticePalette(), {}},
    {"see_through_entries", randomPalette(256, 0, 255, 3), everyEighth()},
};

class NearestColourTest : public ::testing::TestWithParam<PaletteCase> {};

// A lattice through the whole cube (corners and edges included), then random
// colours, in an order that fills cells at random, then all again in
// reverse, so that answers come from colours met before too.
std::vector<std::array<int, 3>> coloursToAsk(unsigned seed) {
    std::vector<std::array<int, 3>> colours;
    for (int r = 0; r < 256; r += 7) {
        for (int g = 0; g < 256; g += 7) {
            for (int b = 0; b < 256; b += 7) {
                colours.push_back({r, g, b});
            }
        }
    }
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(0, 255);
    for (int i = 0; i < 60000; ++i) {
        colours.push_back({value(rng), value(rng), value(rng)});
    }
    std::shuffle(colours.begin(), colours.end(), rng);
    colours.insert(colours.end(), colours.rbegin(), colours.rend());
    return colours;
}

// How many answers differ from a comparison with every entry; the first few
// are reported.
int wrongAnswers(const PaletteCase& c, detail::NearestColour& nearest,
                 const std::vector<std::array<int, 3>>& colours) {
    int wrong = 0;
    for (const auto& [r, g, b] : colours) {
        const int expected = bruteNearest(c.palette, c.seeThrough, r, g, b);
        const int actual = nearest(r, g, b);
        if (actual != expected && ++wrong <= 5) {
            ADD_FAILURE() << "(" << r << "," << g << "," << b << "): " << actual << " instead of "
                          << expected;
        }
    }
    return wrong;
}

TEST_P(NearestColourTest, AgreesWithEveryEntryCompared) {
    const PaletteCase& c = GetParam();
    detail::PaletteCells cells(c.palette, c.seeThrough);
    detail::NearestColour nearest(cells);
    EXPECT_EQ(wrongAnswers(c, nearest, coloursToAsk(7)), 0);
}

// Threads that share the cells, started together and each asking in its own
// order, race to fill the same cells: every one still gets the right answers,
// from whichever thread's list was kept.
TEST_P(NearestColourTest, ThreadsSharingTheCellsAgreeWithEveryEntryCompared) {
    const PaletteCase& c = GetParam();
    detail::PaletteCells cells(c.palette, c.seeThrough);
    constexpr int kThreads = 8;
    std::vector<std::vector<std::array<int, 3>>> colours;
    for (int t = 0; t < kThreads; ++t) {
        colours.push_back(coloursToAsk(100 + t));
    }
    std::latch start(kThreads);
    std::array<int, kThreads> wrong{};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            detail::NearestColour nearest(cells);
            start.arrive_and_wait();
            wrong[static_cast<std::size_t>(t)] =
                wrongAnswers(c, nearest, colours[static_cast<std::size_t>(t)]);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, (std::array<int, kThreads>{}));
}

INSTANTIATE_TEST_SUITE_P(Palettes, NearestColourTest, ::testing::ValuesIn(kPalettes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NearestColourTest, NoOpaqueEntryGivesZero) {
    SeeThrough all{};
    all[0] = all[1] = true;
    const std::vector<std::uint8_t> palette = {0, 0, 0, 255, 255, 255};
    detail::PaletteCells cells(palette, all);
    detail::NearestColour nearest(cells);
    EXPECT_EQ(nearest(250, 250, 250), 0);
}

// An image of rows of RGBA pixels for refinePalette.
struct Rows {
    int width;
    std::vector<std::uint8_t> rgba;
    detail::RgbaRowsFor reader() const {
        return [this]() -> detail::RgbaRow {
            return [this](int y) { return rgba.data() + 4 * static_cast<std::size_t>(width) * y; };
        };
    }
};

Rows twoClusters(int width, int height) {
    // Left half around (40,40,40) (values 30 and 50), right half around
    // (200,100,0) (values 190 and 210 in red).
    Rows rows{width, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool odd = (x + y) % 2 == 1;
            if (x < width / 2) {
                const std::uint8_t v = odd ? 50 : 30;
                rows.rgba.insert(rows.rgba.end(), {v, v, v, 255});
            } else {
                rows.rgba.insert(rows.rgba.end(),
                                 {static_cast<std::uint8_t>(odd ? 210 : 190), 100, 0, 255});
            }
        }
    }
    return rows;
}

TEST(PaletteRefine, MovesEntriesToTheMeanOfTheirPixels) {
    const Rows rows = twoClusters(16, 16);
    // Entry 0 near the dark cluster, 1 near the orange one, 2 far from both,
    // 3 see-through sitting right on the dark cluster.
    std::vector<std::uint8_t> palette = {20, 25, 30, 180, 110, 10, 0, 0, 255, 40, 40, 40};
    SeeThrough seeThrough{};
    seeThrough[3] = true;
    ASSERT_TRUE(detail::refinePalette(rows.reader(), rows.width, 16, palette, seeThrough, 1, 1));
    EXPECT_EQ(palette, (std::vector<std::uint8_t>{40, 40, 40, 200, 100, 0, 0, 0, 255, 40, 40, 40}));
}

TEST(PaletteRefine, SkipsHolesAndSamplesEveryStepthPixel) {
    Rows rows = twoClusters(16, 16);
    // Holes in the orange half: they must not drag entry 1 towards black.
    for (std::size_t i = 0; i < rows.rgba.size(); i += 4) {
        if ((i / 4) % 16 >= 12) {
            rows.rgba[i] = rows.rgba[i + 1] = rows.rgba[i + 2] = rows.rgba[i + 3] = 0;
        }
    }
    std::vector<std::uint8_t> palette = {20, 25, 30, 180, 110, 10};
    ASSERT_TRUE(detail::refinePalette(rows.reader(), rows.width, 16, palette, SeeThrough{}, 3, 2));
    // Every second pixel of every second row, the columns shifting by one from
    // one sampled row to the next: both colours of each checkerboard are
    // sampled alike, so the means stay at the clusters' centres.
    EXPECT_EQ(palette, (std::vector<std::uint8_t>{40, 40, 40, 200, 100, 0}));
}

// Bands of rows summed by several threads, whose pixels are many, move the
// entries exactly as one thread does.
TEST(PaletteRefine, BandsOnManyThreadsGiveTheSamePalette) {
    constexpr int kWidth = 300, kHeight = 700;
    Rows rows{kWidth, {}};
    std::mt19937 random(5);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const auto v = static_cast<std::uint8_t>(random());
        rows.rgba.insert(rows.rgba.end(), {v, static_cast<std::uint8_t>(v / 2 + random() % 64),
                                           static_cast<std::uint8_t>(random()),
                                           static_cast<std::uint8_t>(i % 13 == 0 ? 0 : 255)});
    }
    std::vector<std::uint8_t> start;
    for (int i = 0; i < 64; ++i) {
        start.insert(start.end(),
                     {static_cast<std::uint8_t>(4 * i), static_cast<std::uint8_t>(255 - 3 * i),
                      static_cast<std::uint8_t>(i * 37)});
    }
    SeeThrough seeThrough{};
    seeThrough[7] = true;

    std::vector<std::uint8_t> alone = start;
    ASSERT_TRUE(detail::refinePalette(rows.reader(), kWidth, kHeight, alone, seeThrough, 2, 2));
    ASSERT_NE(alone, start);
    for (const int helpers : {0, 1, 6}) {
        std::vector<std::uint8_t> shared = start;
        test::SchedulerWithHelpers workers(helpers);
        ASSERT_TRUE(detail::refinePalette(rows.reader(), kWidth, kHeight, shared, seeThrough, 2, 2,
                                          workers.get()));
        EXPECT_EQ(shared, alone) << helpers << " helpers";
    }
}

}  // namespace
}  // namespace convertimg
