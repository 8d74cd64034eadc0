// Mapping a fresh block's pages ahead of its decoder: every page of a large
// block ends up mapped with its bytes untouched, small blocks and a second
// block are left to their writer, and finish() stops the mapping for good;
// only the pages wholly inside a block are ever asked for.
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "convertimg/core/PagesAhead.h"
#include "convertimg/core/WholePages.h"
#include "convertimg/testsupport/Helpers.h"

namespace convertimg {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Fresh anonymous memory, no page of it mapped yet.
class FreshBlock {
  public:
    explicit FreshBlock(std::size_t bytes) : bytes_(bytes) {
        void* p =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data_ = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
    }
    ~FreshBlock() {
        if (data_) {
            ::munmap(data_, bytes_);
        }
    }
    FreshBlock(const FreshBlock&) = delete;
    FreshBlock& operator=(const FreshBlock&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t bytes() const { return bytes_; }
    std::size_t pages() const { return bytes_ / static_cast<std::size_t>(::getpagesize()); }
    std::size_t mappedPages() const {
        std::vector<unsigned char> resident(pages());
        if (::mincore(data_, bytes_, resident.data()) != 0) {
            return 0;
        }
        std::size_t n = 0;
        for (unsigned char r : resident) {
            n += r & 1;
        }
        return n;
    }

  private:
    std::uint8_t* data_ = nullptr;
    std::size_t bytes_;
};

// Waits, a few seconds at most, until every page of `block` is mapped.
bool waitAllMapped(const FreshBlock& block) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (block.mappedPages() < block.pages()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(PagesAhead, MapsEveryPageOfALargeBlockAndKeepsItsBytes) {
    test::SchedulerWithHelpers helpers(2);
    FreshBlock block(48 * kMiB);
    ASSERT_NE(block.data(), nullptr);
    // A decoder's first rows, already written.
    for (std::size_t i = 0; i < 3 * 4096 + 17; ++i) {
        block.data()[i] = static_cast<std::uint8_t>(i % 251 + 1);
    }
    PagesAhead pages(*helpers.get());
    pages.start(block.data(), block.bytes());
    EXPECT_TRUE(waitAllMapped(block));
    pages.finish();
    for (std::size_t i = 0; i < 3 * 4096 + 17; ++i) {
        ASSERT_EQ(block.data()[i], static_cast<std::uint8_t>(i % 251 + 1)) << i;
    }
    for (std::size_t i = 3 * 4096 + 17; i < block.bytes(); i += 4093) {
        ASSERT_EQ(block.data()[i], 0) << i;
    }
}

TEST(PagesAhead, LeavesSmallBlocksAndASecondBlockToTheirWriter) {
    test::SchedulerWithHelpers helpers(2);
    FreshBlock small(8 * kMiB);
    FreshBlock first(32 * kMiB);
    FreshBlock second(32 * kMiB);
    PagesAhead pages(*helpers.get());
    pages.start(small.data(), small.bytes());
    pages.start(first.data(), first.bytes());
    pages.start(second.data(), second.bytes());
    EXPECT_TRUE(waitAllMapped(first));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pages.finish();
    EXPECT_EQ(small.mappedPages(), 0u);
    EXPECT_EQ(second.mappedPages(), 0u);
}

TEST(PagesAhead, FinishStopsTheMappingAndAllowsAnother) {
    test::SchedulerWithHelpers helpers(1);
    FreshBlock large(512 * kMiB);
    ASSERT_NE(large.data(), nullptr);
    PagesAhead pages(*helpers.get());
    pages.start(large.data(), large.bytes());
    pages.finish();
    const std::size_t mapped = large.mappedPages();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(large.mappedPages(), mapped);
    EXPECT_LT(mapped, large.pages());

    FreshBlock next(16 * kMiB);
    while (!helpers.get()->helpersIdle()) {
        std::this_thread::yield();
    }
    pages.start(next.data(), next.bytes());
    EXPECT_TRUE(waitAllMapped(next));
}

// With the pages of every host size: a range rounded to 4 KiB pages on a
// 64 KiB host would give back the neighbours' data.
TEST(WholePages, AreThoseInsideTheBlockWhateverThePageSize) {
    struct Case {
        std::size_t start;  // from a page's start, in pages and bytes
        std::size_t bytes;
        std::size_t first;
        std::size_t end;
    };
    for (const std::size_t P :
         {std::size_t{4} << 10, std::size_t{16} << 10, std::size_t{64} << 10}) {
        SCOPED_TRACE(P);
        const Case cases[] = {
            {0, 3 * P, 0, 3 * P},            // aligned both ends
            {16, 3 * P, P, 3 * P},           // malloc's header before the data
            {0, 3 * P - 1, 0, 2 * P},        // last page shared with what follows
            {1, 3 * P - 2, P, 2 * P},        // both
            {1, P, 1, 1},                    // one page's worth across two: none
            {4096, 2 * P - 4096, P, 2 * P},  // 4 KiB in: a page start only for 4 KiB pages
            {100, 200, 100, 100},            // inside one page: none
            {0, 0, 0, 0},                    // empty
        };
        std::vector<std::uint8_t> memory(9 * P);
        std::uint8_t* page =
            memory.data() + (-reinterpret_cast<std::uintptr_t>(memory.data()) & (P - 1));
        for (const Case& c : cases) {
            const WholePages pages = wholePagesOf(page + c.start, c.bytes, P);
            EXPECT_EQ(pages.first, page + c.first) << c.start << " + " << c.bytes;
            EXPECT_EQ(pages.end, page + c.end) << c.start << " + " << c.bytes;
            EXPECT_EQ(pages.bytes(), c.end - c.first);
        }
    }
}

TEST(WholePages, AreTheHostsByDefault) {
    const std::size_t P = hostPageBytes();
    EXPECT_EQ(P, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
    std::vector<std::uint8_t> memory(4 * P);
    std::uint8_t* page =
        memory.data() + (-reinterpret_cast<std::uintptr_t>(memory.data()) & (P - 1));
    const WholePages pages = wholePagesOf(page + 1, 2 * P);
    EXPECT_EQ(pages.first, page + P);
    EXPECT_EQ(pages.end, page + 2 * P);
}

}  // namespace
}  // namespace convertimg
