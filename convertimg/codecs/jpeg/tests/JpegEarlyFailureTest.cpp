// A JPEG decoded in shared bands into an image given early: when a band
// fails, the rows that will never come are released before the decoder
// returns. The decoder waits for its last bands running other pieces, which
// may be its own encoder's, waiting for those very rows.
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/core/EarlyImage.h"
#include "convertimg/core/PieceScheduler.h"
#include "convertimg/core/RunContext.h"
#include "convertimg/testsupport/LibjpegFiles.h"

namespace convertimg {
namespace {

TEST(JpegEarlyFailure, RowsNeverDecodedAreReleasedBeforeTheDecoderReturns) {
    constexpr int kSide = 512;
    std::vector<std::uint8_t> row(kSide * 3);
    for (int x = 0; x < kSide * 3; ++x) {
        row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x * 7);
    }
    std::vector<std::uint8_t> bytes =
        test::baselineJpeg(kSide, kSide, {}, [&](int) { return row.data(); });
    bytes.resize(bytes.size() / 2);

    PieceScheduler scheduler;
    std::vector<std::jthread> helpers;
    for (int i = 0; i < 3; ++i) {
        helpers.emplace_back([&] { scheduler.help(); });
    }
    scheduler.awaitIdle(3);  // bands are shared only with idle helpers

    // Stands for the encoder: waits for the last row, as its pieces would.
    std::future<void> lastRow;
    EarlyImage early([&] {
        const Image* given = early.given();  // const: its rows wait, as an encoder's do
        lastRow = std::async(std::launch::async, [given] { given->row(kSide - 1); });
    });
    RunContext context = RunContext(&scheduler).handingOffTo(early);
    DecodeLimits limits;
    limits.bandBytes = 4096;
    const Result<Image> decoded = decodeJpeg(MemoryFile(bytes), limits, context);
    ASSERT_FALSE(decoded);
    ASSERT_TRUE(lastRow.valid()) << "the image was not given early";
    // Whoever started the decoder ends the image only now: the rows must be
    // free already.
    const bool released = lastRow.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    early.end(false);
    lastRow.wait();
    EXPECT_TRUE(released) << "the encoder waited for rows until the decoder returned";
    EXPECT_TRUE(early.failed());
    scheduler.close();
}

}  // namespace
}  // namespace convertimg
