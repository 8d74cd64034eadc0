// The band encoder writes every row once, in order, whether the rows are
// encoded alone or in bands by helpers: one row, exactly one band, fewer bands
// than are worth sharing, many bands and a shorter last one.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/codecs/BandEncoder.h"
#include "convertimg/core/FileWriter.h"
#include "convertimg/testsupport/Helpers.h"
#include "convertimg/testsupport/TestFiles.h"

namespace convertimg {
namespace {

// Bands hold about 256 KiB of rows before encoding.
constexpr std::size_t kBand = std::size_t{256} << 10;

struct BandCase {
    const char* name;
    int rows;
    std::size_t rowBytes;
};

const BandCase kCases[] = {
    {"one_row", 1, 100},
    {"exactly_one_band", 64, kBand / 64},
    {"rows_larger_than_a_band", 20, 3 * kBand},
    {"fewer_bands_than_shared", 7 * 16 + 3, kBand / 16},
    {"many_bands_and_a_rest", 1001, kBand / 16},
};

void PrintTo(const BandCase& c, std::ostream* out) {
    *out << c.name;
}

// Row i as i % 5 + 1 bytes: its number, then its length; rows of unequal
// length show a band written out of place or cut at the wrong row.
class NumberedRows final : public detail::RowCoder {
  public:
    explicit NumberedRows(std::atomic<int>& made) { ++made; }
    std::uint8_t* encode(int i, std::uint8_t* out) override {
        const int length = i % 5 + 1;
        *out++ = static_cast<std::uint8_t>(i);
        for (int k = 1; k < length; ++k) {
            *out++ = static_cast<std::uint8_t>(length);
        }
        return out;
    }
};

constexpr std::size_t kRowBound = 5;

std::vector<std::uint8_t> expectedBytes(int rows) {
    std::vector<std::uint8_t> bytes(rows * kRowBound);
    std::uint8_t* end = bytes.data();
    std::atomic<int> made = 0;
    NumberedRows coder(made);
    for (int i = 0; i < rows; ++i) {
        end = coder.encode(i, end);
    }
    bytes.resize(static_cast<std::size_t>(end - bytes.data()));
    return bytes;
}

class BandEncoder : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandEncoder, WritesEveryRowInOrder) {
    const BandCase& c = GetParam();
    Image image;
    image.width = 1;
    image.height = c.rows;
    test::TempDir dir;
    for (const int helpers : {0, 4}) {
        SCOPED_TRACE(helpers == 0 ? "alone" : "with helpers");
        test::SchedulerWithHelpers scheduler(helpers);
        std::atomic<int> made = 0;
        const auto path = dir.file("rows");
        FileWriter out(path.string());
        const Status written = detail::encodeBands(
            image, {c.rowBytes, kRowBound}, helpers == 0 ? nullptr : scheduler.get(), out,
            [&] { return std::make_unique<NumberedRows>(made); });
        ASSERT_TRUE(written) << message(written.error());
        ASSERT_TRUE(out.finish());
        EXPECT_TRUE(test::readFile(path) == expectedBytes(c.rows));
        // One coder a thread at most: the caller and its helpers.
        EXPECT_GE(made.load(), 1);
        EXPECT_LE(made.load(), helpers + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, BandEncoder, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace convertimg
