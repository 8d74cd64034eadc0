// Bands of rows: every row in exactly one band, the last one short; the error
// of a split run is that of the first band in row order, whichever failed
// first in time, as when the rows are read one after another.
#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/core/RowBands.h"
#include "convertimg/testsupport/Helpers.h"

namespace convertimg {
namespace {

// The last two fields are the expected results. Rows per band is bandBytes / rowBytes, held
// between 1 and the number of rows, and the count is rows divided by that, rounded up: 10 rows of
// 10 bytes in bands of 30 give 3 rows per band and 4 bands, the last with one row.
struct BandCase {
    const char* name;
    int rows;
    std::size_t rowBytes;
    std::size_t bandBytes;
    std::size_t bands;
    int rowsPerBand;
};

// The edges are no rows, which still gives 1 row per band but 0 bands; a row wider than a band,
// where 100 / 1000 is raised to 1; and rows of 0 bytes, which must not divide by zero and share
// one band.
const BandCase kBandCases[] = {
    {"no_rows", 0, 10, 100, 0, 1},
    {"one_row", 1, 10, 100, 1, 1},
    {"rows_wider_than_a_band", 7, 1000, 100, 7, 1},
    {"last_band_short", 10, 10, 30, 4, 3},
    {"exact_bands", 9, 10, 30, 3, 3},
    {"one_band_for_all", 9, 10, 1 << 20, 1, 9},
    {"empty_rows", 5, 0, 30, 1, 5},
};

class RowBandsCase : public ::testing::TestWithParam<BandCase> {};

TEST_P(RowBandsCase, CoversEveryRowOnce) {
    const BandCase& c = GetParam();
    const RowBands bands(c.rows, c.rowBytes, c.bandBytes);
    EXPECT_EQ(bands.count(), c.bands);
    EXPECT_EQ(bands.rowsPerBand(), c.rowsPerBand);
    // The same split runs first without a scheduler, then with four helpers, and must give the
    // same bands.
    for (bool shared : {false, true}) {
        test::SchedulerWithHelpers helpers(4);
        // Atomic because bands on different threads count at once; each element starts at zero.
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(c.rows));
        const Status done = forEachBand(shared ? helpers.get() : nullptr, bands,
                                        [&](std::size_t k, int first, int last) -> Status {
                                            EXPECT_EQ(first, bands.first(k));
                                            EXPECT_EQ(last, bands.last(k));
                                            // The range is half-open: last is the row after the
                                            // band's end, so neighbouring bands meet without
                                            // overlap.
                                            for (int y = first; y < last; ++y) {
                                                ++seen[static_cast<std::size_t>(y)];
                                            }
                                            return Ok{};
                                        });
        EXPECT_TRUE(done);
        for (int y = 0; y < c.rows; ++y) {
            EXPECT_EQ(seen[static_cast<std::size_t>(y)], 1) << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, RowBandsCase, ::testing::ValuesIn(kBandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The band's number goes into the detail, the only thing that tells one band's error from
// another's in the tests below.
Error bandError(std::size_t k) {
    return fail(ErrorCode::Corrupt, "bande " + std::to_string(k));
}

// One-byte rows in one-byte bands make each row its own band. Band 6 would fail too, but is never
// reached; the plain vector is enough since no other thread runs bands.
TEST(ForEachBand, OnOneThreadStopsAtTheFirstFailure) {
    const RowBands bands(10, 1, 1);
    std::vector<std::size_t> ran;
    const Status done = forEachBand(nullptr, bands, [&](std::size_t k, int, int) -> Status {
        ran.push_back(k);
        if (k == 3 || k == 6) {
            return bandError(k);
        }
        return Ok{};
    });
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().detail, "bande 3");
    EXPECT_EQ(ran, (std::vector<std::size_t>{0, 1, 2, 3}));
}

// Band 2 holds its thread until band 5 has run, so this needs at least one more thread to make
// progress.
TEST(ForEachBand, SharedGivesTheFirstBandsErrorWhenALaterOneFailedFirst) {
    test::SchedulerWithHelpers helpers(3);
    const RowBands bands(8, 1, 1);
    std::atomic<bool> laterFailed = false;
    const Status done = forEachBand(helpers.get(), bands, [&](std::size_t k, int, int) -> Status {
        if (k == 5) {
            laterFailed = true;
            return bandError(k);
        }
        if (k == 2) {
            // Fails only once band 5 has: its error came first in time.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // The deadline turns a band 5 that never runs into a failed expectation instead of a
            // hang.
            while (!laterFailed && std::chrono::steady_clock::now() < until) {
                std::this_thread::yield();
            }
            EXPECT_TRUE(laterFailed);
            return bandError(k);
        }
        return Ok{};
    });
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().detail, "bande 2");
}

TEST(ForEachBand, ABandOutOfMemoryFailsTheRunWithoutEscaping) {
    test::SchedulerWithHelpers helpers(2);
    const RowBands bands(6, 1, 1);
    const Status done = forEachBand(helpers.get(), bands, [&](std::size_t k, int, int) -> Status {
        if (k == 4) {
            // May be thrown on a helper's thread, where an exception leaving the thread's function
            // would end the process; it has to come back as the run's Status.
            throw std::bad_alloc();
        }
        return Ok{};
    });
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().code, ErrorCode::OutOfMemory);
}

}  // namespace
}  // namespace convertimg
