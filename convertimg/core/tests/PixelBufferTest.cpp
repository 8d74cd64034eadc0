// Pixel buffers: copies and moves keep their bytes, a thread's freed large
// block serves its next image when it is big enough, and only then; the gate
// hears of every large block and of the fresh ones; a spare given back by the
// workers leaves every other block's bytes alone.
#include <algorithm>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/core/PixelBuffer.h"
#include "convertimg/testsupport/Helpers.h"

namespace convertimg {
namespace {

constexpr std::size_t kLarge = std::size_t{3} << 20;

TEST(PixelBuffer, CopiesAndMovesKeepTheBytes) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{5}, kLarge}) {
        PixelBuffer a;
        a.assign(size, 0x5A);
        ASSERT_EQ(a.size(), size);
        EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](auto v) { return v == 0x5A; }));
        PixelBuffer copy(a);
        ASSERT_EQ(copy.size(), size);
        EXPECT_TRUE(std::equal(a.begin(), a.end(), copy.begin()));
        PixelBuffer moved(std::move(a));
        EXPECT_EQ(moved.size(), size);
        // A moved-from buffer is left empty, which is what is checked here.
        EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move)
        copy = moved;
        EXPECT_TRUE(std::equal(moved.begin(), moved.end(), copy.begin()));
    }
}

// A photo's block, and a small image's (0.3 megapixel), which malloc would
// hand to the next allocation of the process, here a buffer of the same size.
TEST(PixelBuffer, AFreedLargeBlockServesTheThreadsNextImage) {
    for (const std::size_t size : {kLarge, std::size_t{900} << 10}) {
        SCOPED_TRACE(size);
        std::thread([size] {
            const std::uint8_t* first = nullptr;
            {
                PixelBuffer image(size);
                first = image.data();
                image[size - 1] = 1;
            }
            std::vector<std::uint8_t> elsewhere(size, 3);
            PixelBuffer same(size - 1000);
            EXPECT_EQ(same.data(), first);  // reused
            PixelBuffer other(size);        // the block is taken: a new one
            EXPECT_NE(other.data(), first);
            other[size - 1] = 2;
        }).join();
    }
}

using test::RecordingGate;

TEST(PixelBuffer, GateHearsOfLargeBlocksAndWhichAreFresh) {
    test::SchedulerWithHelpers helpers(3);
    constexpr std::size_t kImage = std::size_t{40} << 20;
    std::thread([&] {
        RecordingGate gate;
        { PixelBuffer small(1000); }
        { PixelBuffer image(kImage); }
        { PixelBuffer again(kImage - 4096); }  // the spare
        PixelBuffer neighbour(kImage);         // the spare again
        std::fill(neighbour.begin(), neighbour.end(), std::uint8_t{0xC3});
        {
            PixelBuffer third(kImage + 123);  // no spare left: fresh, then the spare
            std::fill(third.begin(), third.end(), std::uint8_t{0x3C});
        }
        PixelBuffer::releaseThreadSpare(helpers.get());  // given back by the workers
        PixelBuffer last(kImage);                        // so fresh again
        EXPECT_EQ(gate.asked,
                  (std::vector<std::size_t>{kImage, kImage - 4096, kImage, kImage + 123, kImage}));
        EXPECT_EQ(gate.fresh, (std::vector<std::size_t>{kImage, kImage + 123, kImage}));
        EXPECT_TRUE(std::all_of(neighbour.begin(), neighbour.end(),
                                [](std::uint8_t v) { return v == 0xC3; }));
    }).join();
}

// A block whose rows several workers write at once is asked for as any other,
// but not told of as fresh (no worker maps it ahead), while the scope that
// says so lasts and only when it says so.
TEST(PixelBuffer, BlocksWrittenInBandsAreNotFreshToTheGate) {
    constexpr std::size_t kImage = std::size_t{40} << 20;
    std::thread([&] {
        RecordingGate gate;
        {
            const PixelBuffer::WrittenInBands inBands(true);
            PixelBuffer shared(kImage);
            const PixelBuffer::WrittenInBands alone(false);
            PixelBuffer other(kImage + 4096);
        }
        PixelBuffer after(kImage + 8192);  // larger than the spare: fresh
        EXPECT_EQ(gate.asked, (std::vector<std::size_t>{kImage, kImage + 4096, kImage + 8192}));
        EXPECT_EQ(gate.fresh, (std::vector<std::size_t>{kImage + 4096, kImage + 8192}));
    }).join();
}

}  // namespace
}  // namespace convertimg
