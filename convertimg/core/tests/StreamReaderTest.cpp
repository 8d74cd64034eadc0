// The stream reader gives the file's bytes in order whatever the mix of peeks
// and reads, across its buffer's refills, and stops where the file ends.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/core/StreamReader.h"
#include "convertimg/testsupport/ShrunkFile.h"

namespace convertimg {
namespace {

// Reads in-memory files of known bytes through a StreamReader and compares what comes back with
// the source. One parameterised test replays sequences of peeks and reads, keeping its own offset
// beside the reader's and checking the two against each other after each step. Two plain tests
// cover the limits: a range that ends inside or past the file, and a file that holds fewer bytes
// than it claims.
constexpr std::size_t kBuffer = StreamReader::kBufferBytes;

// The i / 251 term makes bytes 256 apart differ: i * 7 alone repeats every 256, so data taken from
// the wrong block could still match. Here byte 0 is 0 and byte 256 is 1.
std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    return bytes;
}

enum class Op { Peek, Read };
struct Step {
    Op op;
    std::size_t n;
};
struct Sequence {
    const char* name;
    std::size_t begin;
    std::vector<Step> steps;
};

void PrintTo(const Sequence& c, std::ostream* out) {
    *out << c.name;
}

const Sequence kSequences[] = {
    {"small_reads_over_a_refill", 0, {{Op::Read, kBuffer - 3}, {Op::Read, 2}, {Op::Read, 5}}},
    {"peek_across_a_refill", 10, {{Op::Read, kBuffer - 20}, {Op::Peek, 100}, {Op::Read, 100}}},
    {"peek_larger_than_the_buffer", 0, {{Op::Read, 1}, {Op::Peek, kBuffer * 2 + 9}}},
    {"large_read_goes_past_the_buffer", 3, {{Op::Peek, 4}, {Op::Read, kBuffer * 2}}},
    {"reads_to_the_end_and_past_it", 7, {{Op::Read, kBuffer * 3 + 100}, {Op::Read, 500}}},
};

class StreamReaderSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(StreamReaderSequence, GivesTheFileInOrder) {
    const Sequence& s = GetParam();
    const std::vector<std::uint8_t> bytes = pattern(kBuffer * 3 + 123);
    const MemoryFile file(bytes);
    StreamReader in(file, s.begin);
    std::size_t at = s.begin;
    for (const Step& step : s.steps) {
        // Only the end of the file shortens a step. In the last sequence the first read leaves the
        // offset at kBuffer * 3 + 107, so 16 bytes remain for the 500 asked.
        const std::size_t expected = std::min(step.n, bytes.size() - at);
        switch (step.op) {
            case Op::Peek: {
                const auto seen = in.peek(step.n);
                // A peek may show more than was asked, so only the first expected bytes are
                // compared.
                ASSERT_GE(seen.size(), expected);
                ASSERT_TRUE(std::equal(seen.begin(), seen.begin() + expected, bytes.begin() + at));
                break;  // not consumed
            }
            case Op::Read: {
                std::vector<std::uint8_t> got(step.n);
                ASSERT_EQ(in.read(got.data(), got.size()), expected);
                ASSERT_TRUE(std::equal(got.begin(), got.begin() + expected, bytes.begin() + at));
                at += expected;
                break;
            }
        }
        ASSERT_EQ(in.position(), at);
        ASSERT_EQ(in.left(), bytes.size() - at);
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, StreamReaderSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StreamReader, KeepsToItsRange) {
    const std::vector<std::uint8_t> bytes = pattern(1000);
    const MemoryFile file(bytes);
    // The third argument is an end offset, not a length: 100 to 300 gives 200 bytes of the 500
    // asked.
    StreamReader in(file, 100, 300);
    std::vector<std::uint8_t> got(500);
    ASSERT_EQ(in.read(got.data(), got.size()), 200u);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 200, bytes.begin() + 100));
    EXPECT_EQ(in.left(), 0u);
    // An end past the file is the file's end; a start past the end reads nothing.
    StreamReader beyond(file, 990, 5000);
    EXPECT_EQ(beyond.read(got.data(), got.size()), 10u);
    StreamReader after(file, 2000);
    EXPECT_TRUE(after.peek(1).empty());
}

TEST(StreamReader, StopsWhereAShrunkFileEnds) {
    const std::vector<std::uint8_t> bytes = pattern(kBuffer + 50);
    const test::ShrunkFile file(bytes, bytes.size() * 4);
    StreamReader in(file, 0);
    std::vector<std::uint8_t> got(bytes.size() * 4);
    EXPECT_EQ(in.read(got.data(), 10), 10u);
    EXPECT_EQ(in.read(got.data(), got.size()), bytes.size() - 10);
    // Nothing is left although the file claims four times its bytes: the short read settles the
    // end, not the claimed size.
    EXPECT_EQ(in.left(), 0u);
    EXPECT_TRUE(in.peek(1).empty());
}

}  // namespace
}  // namespace convertimg
