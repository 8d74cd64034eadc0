// Every read format of the registry against every write variant: a generated
// image is written and read in the read format, then written in the write
// variant and read back.
#include <string>
#include <string_view>
#include <tuple>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/testsupport/Cases.h"
#include "convertimg/testsupport/Formats.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

using test::toRgba;

using test::Fidelity;

const test::Shape kPictures[] = {
    {"rgb7x3", 7, 3, PixelFormat::RGB8},
    {"rgba7x3", 7, 3, PixelFormat::RGBA8},
    {"gray7x3", 7, 3, PixelFormat::Gray8},
    {"grayAlpha5x4", 5, 4, PixelFormat::GrayAlpha8},
    {"bgrBottomUp9x5", 9, 5, PixelFormat::BGR8, true},
    {"bgra1x1", 1, 1, PixelFormat::BGRA8},
    {"rgb1x1", 1, 1, PixelFormat::RGB8},
    {"manyColours40x30", 40, 30, PixelFormat::RGB8},
};

// Hard edges (a GIF's transparent pixels flattened to white) cost a 7x3 JPEG with
// subsampled chroma about 28 dB; a swapped or misplaced channel costs far more.
constexpr double kJpegPsnr = 26.0;
constexpr double kPalettePsnr = 30.0;

// The registry's read formats, by name.
std::vector<std::string_view> readNames() {
    std::vector<std::string_view> names;
    for (const ReadFormat& format : readFormats()) {
        names.push_back(format.name);
    }
    return names;
}

// The first writer whose files the registry reads in the read format: it makes
// the source file of that format.
const test::Writer* firstWriterOf(std::string_view readName) {
    static const std::vector<test::Writer> all = test::writers();
    test::TempDir dir;
    const Image probe = test::makePattern(1, 1, PixelFormat::RGB8);
    for (const test::Writer& writer : all) {
        const auto path = dir.file(writer.name + std::string(writer.extension));
        if (writer.encode(probe, EncodeOptions{}, path.string(), RunContext::inlineOnly())) {
            const ReadFormat* reader = test::readerOf(path);
            if (reader && reader->name == readName) {
                return &writer;
            }
        }
    }
    return nullptr;
}

EncodeOptions matrixOptions() {
    EncodeOptions options;
    options.jpegQuality = 95;
    return options;
}

// What the decoded result must hold, as RGBA, given what was written.
std::vector<std::uint8_t> expectedAfter(const test::WriterFacts& v, const Image& written,
                                        bool decodedAlpha) {
    std::vector<std::uint8_t> rgba = toRgba(written);
    if (v.fidelity == Fidelity::Palette) {
        rgba = test::thresholdAlpha(std::move(rgba));
    }
    if (!decodedAlpha) {
        rgba = test::flattenOnWhite(std::move(rgba));
    }
    return rgba;
}

void expectFaithful(const test::WriterFacts& v, const Image& written, const Image& decoded) {
    ASSERT_EQ(decoded.width, written.width);
    ASSERT_EQ(decoded.height, written.height);
    const std::vector<std::uint8_t> expected = expectedAfter(v, written, hasAlpha(decoded.format));
    std::vector<std::uint8_t> actual = toRgba(decoded);
    switch (v.fidelity) {
        case Fidelity::Exact:
            EXPECT_EQ(actual, expected) << test::firstDifference(actual, expected);
            break;
        case Fidelity::Jpeg:
            EXPECT_GE(test::psnr(actual, expected), kJpegPsnr);
            break;
        case Fidelity::Palette:
            actual = test::hideTransparent(std::move(actual));
            if (test::countColours(expected) <= 256) {
                EXPECT_EQ(actual, expected) << test::firstDifference(actual, expected);
            } else {
                EXPECT_GE(test::psnr(actual, expected), kPalettePsnr);
            }
            break;
    }
}

bool hasTranslucentPixel(const Image& image) {
    const auto rgba = toRgba(image);
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        if (rgba[i] < 128) {
            return true;
        }
    }
    return false;
}

bool isGrayFormat(PixelFormat f) {
    return f == PixelFormat::Gray8 || f == PixelFormat::GrayAlpha8;
}

using MatrixParam = std::tuple<std::string_view, test::Writer, test::Shape>;

class FormatMatrix : public ::testing::TestWithParam<MatrixParam> {};

TEST_P(FormatMatrix, WrittenThenReadBackKeepsThePixels) {
    const auto& [readName, write, picture] = GetParam();
    const test::Writer* read = firstWriterOf(readName);
    ASSERT_NE(read, nullptr) << "no writer makes " << readName << " files";
    ASSERT_NE(read->facts, nullptr) << "no facts for " << read->name;
    ASSERT_NE(write.facts, nullptr) << "no facts for " << write.name;
    const Image generated =
        test::makePattern(picture.width, picture.height, picture.format, picture.bottomUp);

    // The image as the converter would have read it from a file of the read format.
    Result<Image> source = test::writtenAndRead(*read, generated, matrixOptions());
    ASSERT_TRUE(source) << message(source.error());
    expectFaithful(*read->facts, generated, source.value());

    Result<Image> result = test::writtenAndRead(write, source.value(), matrixOptions());
    ASSERT_TRUE(result) << message(result.error());
    expectFaithful(*write.facts, source.value(), result.value());
    if (write.facts->keepsAlpha && hasTranslucentPixel(source.value())) {
        EXPECT_TRUE(hasAlpha(result.value().format)) << "alpha lost";
    }
    if (write.facts->keepsGray && isGrayFormat(source.value().format)) {
        EXPECT_TRUE(isGrayFormat(result.value().format)) << "gray became colour";
    }
}

// A variant added to the registry is crossed with the others once the tests
// know what its files keep.
TEST(FormatFacts, EveryWriteVariantOfTheRegistryHasThem) {
    for (const test::Writer& writer : test::writers()) {
        EXPECT_NE(writer.facts, nullptr) << "no facts for " << writer.name;
    }
}

INSTANTIATE_TEST_SUITE_P(AllPairs, FormatMatrix,
                         ::testing::Combine(::testing::ValuesIn(readNames()),
                                            ::testing::ValuesIn(test::writers()),
                                            ::testing::ValuesIn(kPictures)),
                         [](const ::testing::TestParamInfo<MatrixParam>& info) {
                             return "from_" + std::string(std::get<0>(info.param)) + "_to_" +
                                    std::get<1>(info.param).name + "_" +
                                    std::get<2>(info.param).name;
                         });

}  // namespace
}  // namespace convertimg
