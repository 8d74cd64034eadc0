// JPEG results carry Huffman tables of their own image: the pixels of the
// standard tables, in a smaller file, close to the best tables libjpeg finds
// when it keeps the whole image's coefficients.
#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/jpeg/JpegHuffman.h"
#include "convertimg/core/InputFile.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/testsupport/LibjpegFiles.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

// Gradients with grain, as a photograph has; rows in `flat` are one grey.
Image photo(int width, int height, PixelFormat format,
            const std::vector<detail::RowSpan>& flat = {}) {
    Image image = blankImage(width, height, format);
    const int channels = image.channels();
    for (int y = 0; y < height; ++y) {
        const bool plain = std::any_of(flat.begin(), flat.end(), [y](const detail::RowSpan& s) {
            return y >= s.first && y < s.first + s.count;
        });
        std::uint8_t* row = image.row(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t at = static_cast<std::uint32_t>(y * width + x);
            // Coarse noise as well as grain, for long AC codes.
            const int grain =
                static_cast<int>(test::mix(at) % 9) + (test::mix(at / 7) % 4 == 0 ? 60 : 0);
            const int v[4] = {x * 200 / width + grain, y * 180 / height + 30 + grain,
                              (x + y) * 120 / (width + height) + 60, 255};
            for (int c = 0; c < channels; ++c) {
                row[static_cast<std::size_t>(x * channels + c)] =
                    plain ? 128 : static_cast<std::uint8_t>(std::min(v[c], 255));
            }
        }
    }
    return image;
}

// The same rows written by libjpeg with its defaults, its standard tables or
// its best ones.
std::vector<std::uint8_t> byLibjpeg(const Image& image, int quality, bool best) {
    const PixelFormat rows =
        image.format == PixelFormat::Gray8 ? PixelFormat::Gray8 : PixelFormat::RGB8;
    const int components = channelsOf(rows);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width) * components);
    test::BaselineLayout layout;
    layout.components = components;
    layout.horizontalSampling = layout.verticalSampling = components == 1 ? 1 : 2;
    layout.quality = quality;
    layout.optimizeCoding = best;
    return test::baselineJpeg(image.width, image.height, layout, [&](int y) {
        convertRow(image.row(y), image.format, row.data(), rows, image.width);
        return row.data();
    });
}

std::vector<std::uint8_t> ours(const Image& image, int quality) {
    test::TempDir dir;
    EncodeOptions options;
    options.jpegQuality = quality;
    const std::string path = dir.file("out.jpg").string();
    EXPECT_TRUE(encodeJpeg(image, options, path, RunContext::inlineOnly()));
    return test::readFile(path);
}

std::vector<std::uint8_t> decoded(const std::vector<std::uint8_t>& jpeg) {
    Result<Image> image = decodeJpeg(MemoryFile(jpeg), DecodeLimits{}, RunContext::inlineOnly());
    EXPECT_TRUE(image) << (image ? "" : message(image.error()));
    return image ? test::toRgba(image.value()) : std::vector<std::uint8_t>{};
}

struct TablesCase {
    const char* name;
    int width, height;
    PixelFormat format;
    int quality;
};

void PrintTo(const TablesCase& c, std::ostream* out) {
    *out << c.name;
}

const TablesCase kCases[] = {
    // Sampled: a megapixel or an eighth of the rows, in bands.
    {"photo_sampled", 1600, 1200, PixelFormat::RGB8, 80},
    {"gray_sampled", 1200, 900, PixelFormat::Gray8, 80},
    {"rgba_rows_converted", 640, 480, PixelFormat::RGBA8, 90},
    {"bgr_low_quality", 1000, 700, PixelFormat::BGR8, 20},
    // Small enough to be its own sample.
    {"small_whole", 300, 200, PixelFormat::RGB8, 80},
    {"one_pixel", 1, 1, PixelFormat::RGB8, 80},
    {"one_row_tall", 1, 2000, PixelFormat::RGB8, 80},
};

class JpegTables : public ::testing::TestWithParam<TablesCase> {};

TEST_P(JpegTables, SamePixelsAsTheStandardTablesInASmallerFile) {
    const TablesCase& c = GetParam();
    const Image image = photo(c.width, c.height, c.format);
    const std::vector<std::uint8_t> written = ours(image, c.quality);
    const std::vector<std::uint8_t> standard = byLibjpeg(image, c.quality, false);
    const std::vector<std::uint8_t> best = byLibjpeg(image, c.quality, true);
    EXPECT_TRUE(decoded(written) == decoded(standard));
    if (c.width * c.height > 64) {
        EXPECT_LT(written.size(), standard.size());
    }
    EXPECT_LE(static_cast<double>(written.size()), 1.01 * static_cast<double>(best.size()))
        << "libjpeg's best tables: " << best.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Images, JpegTables, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The sample sees only flat grey, whose blocks need a handful of codes; the
// rest of the image needs many more, which the tables must still hold.
TEST(JpegTablesSample, SymbolsTheSampleNeverMetStillHaveCodes) {
    for (const PixelFormat format : {PixelFormat::RGB8, PixelFormat::Gray8}) {
        const int width = 1500, height = 1400;
        const std::vector<detail::RowSpan> sample = detail::huffmanSample(width, height);
        ASSERT_LT(detail::rowsOf(sample), height);
        const Image image = photo(width, height, format, sample);
        const std::vector<std::uint8_t> written = ours(image, 95);
        EXPECT_TRUE(decoded(written) == decoded(byLibjpeg(image, 95, false)));
    }
}

// Frequencies of each symbol, the others 0.
std::array<std::uint64_t, 256> frequencies(const std::vector<std::uint64_t>& of) {
    std::array<std::uint64_t, 256> f{};
    std::copy(of.begin(), of.end(), f.begin());
    return f;
}

struct CodeCase {
    const char* name;
    std::vector<std::uint64_t> frequencies;  // of symbols 0, 1, ...
};

// Each symbol's code length in `t`, 0 for none.
std::vector<int> lengthsOf(const detail::HuffmanTable& t) {
    std::vector<int> length(256, 0);
    std::size_t k = 0;
    for (int bits = 1; bits <= 16; ++bits) {
        for (int n = 0; n < t.bits[static_cast<std::size_t>(bits)]; ++n) {
            length[t.values[k++]] = bits;
        }
    }
    return length;
}

std::vector<std::uint64_t> fibonacci(int n) {
    std::vector<std::uint64_t> f{1, 1};
    while (static_cast<int>(f.size()) < n) {
        f.push_back(f[f.size() - 1] + f[f.size() - 2]);
    }
    return f;
}

// Valid JPEG codes: every symbol with a frequency once, none longer than 16
// bits, the code of all ones left out, and no symbol given a longer code than
// a rarer one.
TEST(JpegTablesCode, EverySymbolHasACodeOfAtMostSixteenBitsAndNoneIsAllOnes) {
    const CodeCase cases[] = {
        {"one_symbol", {7}},
        {"two_symbols", {1, 1000}},
        {"uniform_162", std::vector<std::uint64_t>(162, 5)},
        {"fibonacci_40_deeper_than_16", fibonacci(40)},
        {"none", {}},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const detail::HuffmanTable t = detail::optimalTable(frequencies(c.frequencies));
        const auto used = static_cast<std::size_t>(
            std::count_if(c.frequencies.begin(), c.frequencies.end(), [](auto f) { return f; }));
        const int codes = std::accumulate(t.bits.begin() + 1, t.bits.end(), 0);
        ASSERT_EQ(static_cast<std::size_t>(codes), used);
        ASSERT_EQ(t.values.size(), used);
        std::vector<std::uint8_t> sorted = t.values;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
        // Kraft's sum in units of 2^-16: below one whole, which the all-ones code would fill.
        std::uint64_t kraft = 0;
        for (int length = 1; length <= 16; ++length) {
            kraft += std::uint64_t{t.bits[static_cast<std::size_t>(length)]} << (16 - length);
        }
        EXPECT_LT(kraft, std::uint64_t{1} << 16);
        const std::vector<int> lengthOf = lengthsOf(t);
        for (std::size_t a = 0; a < c.frequencies.size(); ++a) {
            for (std::size_t b = 0; b < c.frequencies.size(); ++b) {
                if (c.frequencies[a] > c.frequencies[b] && c.frequencies[b] > 0) {
                    EXPECT_LE(lengthOf[a], lengthOf[b]) << a << " against " << b;
                }
            }
        }
    }
}

// The tables of a sample hold every symbol of their class, those it used
// about as long as libjpeg made them.
TEST(JpegTablesCode, ACoveringTableKeepsTheSampledLengthsAndAddsTheRest) {
    JHUFF_TBL sampled{};
    // Three AC symbols seen: end of block (1 bit), 0x01 (2 bits), 0x11 (3 bits).
    sampled.bits[1] = 1, sampled.bits[2] = 1, sampled.bits[3] = 1;
    sampled.huffval[0] = 0x00, sampled.huffval[1] = 0x01, sampled.huffval[2] = 0x11;
    const std::vector<std::uint8_t>& symbols = detail::symbolsOf(false);
    ASSERT_EQ(symbols.size(), 162u);
    const detail::HuffmanTable t = detail::coveringTable(sampled, symbols);
    std::vector<std::uint8_t> values = t.values;
    std::sort(values.begin(), values.end());
    std::vector<std::uint8_t> expected = symbols;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(values, expected);
    // The seen ones keep about their lengths; the others come after them.
    const std::vector<int> length = lengthsOf(t);
    EXPECT_LE(length[0x00], 2);
    EXPECT_LE(length[0x01], 3);
    EXPECT_LE(length[0x11], 4);
    for (const std::uint8_t s : symbols) {
        if (s != 0x00 && s != 0x01 && s != 0x11) {
            EXPECT_GE(length[s], length[0x11]) << int{s};
        }
    }
}

// The Huffman tables a JPEG file defines, keyed by class (0 DC, 1 AC) and slot.
std::map<std::pair<int, int>, JHUFF_TBL> definedTables(const std::vector<std::uint8_t>& jpeg) {
    std::map<std::pair<int, int>, JHUFF_TBL> tables;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        const std::size_t end = std::min(jpeg.size(), at + 2 + length);
        for (std::size_t p = at + 4; jpeg[at + 1] == 0xC4 && p + 17 <= end;) {
            JHUFF_TBL t{};
            int count = 0;
            for (int bits = 1; bits <= 16; ++bits) {
                t.bits[bits] = jpeg[p + static_cast<std::size_t>(bits)];
                count += t.bits[bits];
            }
            std::copy_n(jpeg.begin() + static_cast<std::ptrdiff_t>(p + 17), count, t.huffval);
            tables[{jpeg[p] >> 4, jpeg[p] & 0x0F}] = t;
            p += 17 + static_cast<std::size_t>(count);
        }
        at += 2 + length;
    }
    return tables;
}

// The file's tables are libjpeg's best for the sample alone, each given codes
// for the symbols the sample never met: the sample's statistics are all it is
// encoded for.
TEST(JpegTablesSample, TablesAreTheBestOnesOfTheSampleCovered) {
    for (const PixelFormat format : {PixelFormat::RGB8, PixelFormat::Gray8}) {
        const int width = 700, height = 520;
        const std::vector<detail::RowSpan> sample = detail::huffmanSample(width, height);
        ASSERT_LT(detail::rowsOf(sample), height);
        const Image image = photo(width, height, format);
        Image sampled = blankImage(width, detail::rowsOf(sample), format);
        int y = 0;
        for (const detail::RowSpan& span : sample) {
            for (int k = 0; k < span.count; ++k) {
                std::copy_n(image.row(span.first + k), image.stride, sampled.row(y++));
            }
        }
        const auto best = definedTables(byLibjpeg(sampled, 80, true));
        const auto written = definedTables(ours(image, 80));
        ASSERT_EQ(written.size(), best.size());
        ASSERT_EQ(written.size(), format == PixelFormat::Gray8 ? 2u : 4u);
        for (const auto& [key, table] : best) {
            SCOPED_TRACE("class " + std::to_string(key.first) + ", slot " +
                         std::to_string(key.second));
            const detail::HuffmanTable covered =
                detail::coveringTable(table, detail::symbolsOf(key.first == 0));
            const JHUFF_TBL& got = written.at(key);
            EXPECT_TRUE(std::equal(covered.bits.begin() + 1, covered.bits.end(), got.bits + 1));
            EXPECT_TRUE(std::equal(covered.values.begin(), covered.values.end(), got.huffval));
        }
    }
}

}  // namespace
}  // namespace convertimg
