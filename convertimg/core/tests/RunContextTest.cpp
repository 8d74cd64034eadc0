// The context a conversion runs in: an inline one runs every piece at once on
// the caller and takes memory without a budget; a worker's takes its file's
// large blocks under the budget, waiting for memory while it runs other
// images' pieces; the context for an encoder on another worker's thread never
// waits; the gate hears of large blocks and of the fresh ones; an image goes
// to the early encoder only when one is given and its rows come in order.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/core/AdmissionGate.h"
#include "convertimg/core/EarlyImage.h"
#include "convertimg/core/PieceScheduler.h"
#include "convertimg/core/RunContext.h"
#include "convertimg/testsupport/Helpers.h"

namespace convertimg {
namespace {

using test::eventually;

constexpr std::size_t kLarge = std::size_t{2} << 20;

TEST(RunContext, AnInlineContextRunsEveryPieceAtOnceOnTheCaller) {
    RunContext& context = RunContext::inlineOnly();
    EXPECT_EQ(context.pieces(), nullptr);
    EXPECT_FALSE(context.helpersIdle());
    EXPECT_EQ(context.bandWriters(), RunContext::Writers::One);
    std::vector<std::size_t> order;
    const std::thread::id caller = std::this_thread::get_id();
    EXPECT_TRUE(runPieces(context.pieces(), 5, [&](std::size_t k) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        order.push_back(k);
    }));
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    const Image image = context.blankImage(1024, 1024, PixelFormat::RGB8);  // large, no budget
    EXPECT_EQ(image.stride, 3072u);
    ASSERT_EQ(image.pixels.size(), std::size_t{3} << 20);
    EXPECT_TRUE(std::all_of(image.pixels.begin(), image.pixels.end(),
                            [](std::uint8_t v) { return v == 0; }));
}

// A worker's large blocks count against the budget from the first until the
// file is done; small ones do not, nor those taken outside its context.
TEST(RunContext, AWorkersLargeBlocksCountUntilItsFileIsDone) {
    PieceScheduler scheduler;
    std::jthread([&] {
        AdmissionGate gate(scheduler);
        RunContext context(&scheduler, &gate);
        PixelBuffer outside(kLarge);
        PixelBuffer small;
        context.allocatePixels(small, 1000);
        EXPECT_EQ(scheduler.heldBytes(), 0u);
        PixelBuffer image;
        context.allocatePixels(image, kLarge);
        EXPECT_EQ(scheduler.heldBytes(), kLarge);
        PixelBuffer converted;
        context.allocatePixels(converted, kLarge + 1);
        EXPECT_EQ(scheduler.heldBytes(), 2 * kLarge + 1);
        context.allocatePixels(converted, kLarge);  // fits the block it has
        EXPECT_EQ(scheduler.heldBytes(), 2 * kLarge + 1);
        image = PixelBuffer();
        converted = PixelBuffer();
        gate.fileDone();
        EXPECT_EQ(scheduler.heldBytes(), 0u);
        PixelBuffer next;
        context.allocatePixels(next, kLarge);
        EXPECT_EQ(scheduler.heldBytes(), kLarge);
        gate.fileDone();
    }).join();
    EXPECT_EQ(scheduler.heldBytes(), 0u);
}

// The budget is taken by another image: the worker's allocation waits, and
// runs the pieces handed out meanwhile; once the memory is freed it has its
// block. A context for another thread's encoder takes its block at once.
TEST(RunContext, AnAllocationThatMustWaitRunsOtherPiecesAndOnlyAWorkerWaits) {
    PieceScheduler scheduler(kLarge + kLarge / 2);
    PieceScheduler::Admission other = scheduler.admit(kLarge);
    std::atomic<bool> allocated = false;
    std::thread::id workerThread;
    std::jthread worker([&] {
        workerThread = std::this_thread::get_id();
        AdmissionGate gate(scheduler);
        RunContext context(&scheduler, &gate);
        PixelBuffer mine;
        context.allocatePixels(mine, kLarge);
        allocated = true;
        EXPECT_EQ(mine.size(), kLarge);
        mine = PixelBuffer();
        gate.fileDone();
    });
    std::atomic<bool> ranOnWorker = false;
    const bool complete = scheduler.run(2, [&](std::size_t k) {
        if (k == 0) {
            EXPECT_TRUE(eventually([&] { return ranOnWorker.load(); }));
            return;
        }
        ranOnWorker = std::this_thread::get_id() == workerThread;
    });
    EXPECT_TRUE(complete);
    EXPECT_TRUE(ranOnWorker.load());
    EXPECT_FALSE(allocated.load());

    // The budget still full: an encoder on this thread takes its block anyway.
    AdmissionGate gate(scheduler);
    const RunContext encoding = RunContext(&scheduler, &gate).forOtherThread();
    RunContext forEncoder = encoding;
    EXPECT_EQ(forEncoder.pieces(), &scheduler);
    PixelBuffer encoderBlock;
    forEncoder.allocatePixels(encoderBlock, kLarge);
    EXPECT_EQ(encoderBlock.size(), kLarge);
    EXPECT_EQ(scheduler.heldBytes(), kLarge);  // the other image's only

    other.release();
    worker.join();
    EXPECT_TRUE(allocated.load());
    EXPECT_EQ(scheduler.heldBytes(), 0u);
}

using test::RecordingGate;

TEST(RunContext, TheGateHearsOfLargeBlocksAndWhichAreFresh) {
    test::SchedulerWithHelpers helpers(3);
    constexpr std::size_t kImage = std::size_t{40} << 20;
    std::thread([&] {
        RecordingGate gate;
        RunContext context(nullptr, &gate);
        const auto take = [&](std::size_t bytes) {
            PixelBuffer pixels;
            context.allocatePixels(pixels, bytes);
            return pixels;
        };
        { PixelBuffer small = take(1000); }
        { PixelBuffer image = take(kImage); }
        { PixelBuffer again = take(kImage - 4096); }  // the spare
        PixelBuffer neighbour = take(kImage);         // the spare again
        std::fill(neighbour.begin(), neighbour.end(), std::uint8_t{0xC3});
        {
            PixelBuffer third = take(kImage + 123);  // no spare left: fresh, then the spare
            std::fill(third.begin(), third.end(), std::uint8_t{0x3C});
        }
        PixelBuffer::releaseThreadSpare(helpers.get());  // given back by the workers
        PixelBuffer last = take(kImage);                 // so fresh again
        EXPECT_EQ(gate.asked,
                  (std::vector<std::size_t>{kImage, kImage - 4096, kImage, kImage + 123, kImage}));
        EXPECT_EQ(gate.fresh, (std::vector<std::size_t>{kImage, kImage + 123, kImage}));
        EXPECT_TRUE(std::all_of(neighbour.begin(), neighbour.end(),
                                [](std::uint8_t v) { return v == 0xC3; }));
    }).join();
}

// A block whose rows several workers write at once is asked for as any other,
// but not told of as fresh (no worker maps it ahead).
TEST(RunContext, BlocksWrittenInBandsAreNotFreshToTheGate) {
    constexpr std::size_t kImage = std::size_t{40} << 20;
    std::thread([&] {
        RecordingGate gate;
        RunContext context(nullptr, &gate);
        PixelBuffer shared;
        context.allocatePixels(shared, kImage, RunContext::Writers::Bands);
        PixelBuffer other;
        context.allocatePixels(other, kImage + 4096, RunContext::Writers::One);
        EXPECT_EQ(gate.asked, (std::vector<std::size_t>{kImage, kImage + 4096}));
        EXPECT_EQ(gate.fresh, (std::vector<std::size_t>{kImage + 4096}));
    }).join();
}

TEST(RunContext, AnImageGoesEarlyOnlyToAGivenEncoderAndInRowOrder) {
    Image image = RunContext::inlineOnly().uninitialisedImage(4, 3, PixelFormat::Gray8);
    EXPECT_EQ(&RunContext::inlineOnly().fillEarly(image, true), &image);
    EXPECT_EQ(RunContext::inlineOnly().early(), nullptr);

    bool given = false;
    EarlyImage early([&] { given = true; });
    RunContext decoding = RunContext::inlineOnly().handingOffTo(early);
    EXPECT_EQ(decoding.early(), &early);
    EXPECT_EQ(&decoding.fillEarly(image, false), &image);  // rows turned at the end
    EXPECT_FALSE(given);
    Image& filled = decoding.fillEarly(image, true);
    EXPECT_TRUE(given);
    EXPECT_EQ(&filled, early.given());
    EXPECT_EQ(filled.height, 3);
    EXPECT_TRUE(image.pixels.empty());  // what the decoder returns
    early.end(true);
    EXPECT_EQ(decoding.forOtherThread().early(), nullptr);  // the encoder hands nothing off
}

}  // namespace
}  // namespace convertimg
