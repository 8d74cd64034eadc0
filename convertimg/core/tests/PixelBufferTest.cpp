// Pixel buffers: copies and moves keep their bytes, a thread's freed large
// block serves its next image when it is big enough, and only then (the gate
// that hears of them is RunContext's, tested beside it).
#include <algorithm>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/core/PixelBuffer.h"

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

}  // namespace
}  // namespace convertimg
