// Reads through the windows give the file's bytes, whatever their size and
// place, with one read of the file for a run of small reads near one another
// (a TIFF directory) and for the header and the directory in turn; a read
// past the end or over a file that shrank stops where the bytes do.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/core/WindowedFile.h"
#include "convertimg/testsupport/CountingFile.h"
#include "convertimg/testsupport/ShrunkFile.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

constexpr std::size_t kWindow = WindowedFile::kWindowBytes;

std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(test::mix(static_cast<std::uint32_t>(i)));
    }
    return bytes;
}

struct Read {
    std::uint64_t offset;
    std::size_t n;
};
struct Sequence {
    const char* name;
    std::vector<Read> reads;
    int fileReads;  // reads of the file underneath
};

void PrintTo(const Sequence& c, std::ostream* out) {
    *out << c.name;
}

constexpr std::uint64_t kSize = 900'000;
constexpr std::uint64_t kDirectory = kSize - 300;

const Sequence kSequences[] = {
    {"directory_a_field_at_a_time",
     {{kDirectory, 2}, {kDirectory + 2, 180}, {kDirectory + 182, 4}, {kDirectory - 20, 6}},
     1},
    {"header_directory_header_directory",
     {{0, 8}, {kDirectory, 2}, {4, 4}, {kDirectory + 2, 100}},
     2},
    {"large_reads_go_past",
     {{0, 8}, {20'000, WindowedFile::kSmallReadBytes + 1}, {2, 6}, {100'000, 300'000}},
     3},
    {"a_third_place_takes_the_older_window",
     {{0, 8}, {kDirectory, 2}, {400'000, 10}, {kDirectory + 4, 2}, {0, 2}},
     4},
    {"small_read_across_a_window_end", {{0, 8}, {kWindow - 10, 20}, {kWindow + 5, 5}}, 2},
    {"at_and_past_the_end", {{kSize - 5, 20}, {kSize, 4}, {kSize + 100, 4}}, 1},
};

class WindowedFileSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(WindowedFileSequence, GivesTheFilesBytesWithFewReads) {
    const std::vector<std::uint8_t> bytes = pattern(kSize);
    const MemoryFile memory(bytes);
    const test::CountingFile counted(memory);
    const WindowedFile file(counted);
    for (const Read& r : GetParam().reads) {
        const std::size_t expected =
            r.offset >= kSize ? 0 : std::min<std::uint64_t>(r.n, kSize - r.offset);
        std::vector<std::uint8_t> got(r.n);
        ASSERT_EQ(file.readAt(r.offset, got), expected) << "at " << r.offset;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(expected),
                               bytes.begin() + static_cast<std::ptrdiff_t>(r.offset)))
            << "at " << r.offset;
    }
    EXPECT_EQ(counted.reads(), GetParam().fileReads);
}

INSTANTIATE_TEST_SUITE_P(Sequences, WindowedFileSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// The file claims more than it holds: a window's fill comes back short, and
// reads end where its bytes do, the first one past them reading nothing.
TEST(WindowedFile, FileThatShrankEndsWhereItsBytesDo) {
    const std::vector<std::uint8_t> bytes = pattern(1000);
    const test::ShrunkFile shrunk(bytes, 50'000);
    const WindowedFile file(shrunk);
    std::vector<std::uint8_t> got(16);
    EXPECT_EQ(file.readAt(990, got), 10u);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 10, bytes.begin() + 990));
    EXPECT_EQ(file.readAt(1000, got), 0u);
    EXPECT_EQ(file.readAt(20'000, got), 0u);
    EXPECT_EQ(file.readAt(4, {got.data(), 4}), 4u);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 4, bytes.begin() + 4));
}

}  // namespace
}  // namespace convertimg
