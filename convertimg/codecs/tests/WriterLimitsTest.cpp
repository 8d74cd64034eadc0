// The writers at the largest size their headers hold and one pixel over: the
// largest reads back whole through our own reader, one over is refused before
// anything is written.
#include <filesystem>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

struct SizeCase {
    const char* name;
    EncodeFn encode;
    DecodeFn decode;
    int width;
    int height;
    bool fits;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name << " " << c.width << " x " << c.height;
}

const SizeCase kSizes[] = {
    // A PCX line holds an even number of bytes in 16 bits.
    {"pcx_widest", &encodePcx, &decodePcx, 65534, 1, true},
    {"pcx_one_wider", &encodePcx, &decodePcx, 65535, 1, false},
    {"pcx_tallest", &encodePcx, &decodePcx, 1, 65535, true},
    {"pcx_one_taller", &encodePcx, &decodePcx, 1, 65536, false},
    {"tga_widest", &encodeTga, &decodeTga, 65535, 1, true},
    {"tga_one_wider", &encodeTga, &decodeTga, 65536, 1, false},
    {"tga_tallest", &encodeTgaRle, &decodeTga, 1, 65535, true},
    {"tga_rle_one_taller", &encodeTgaRle, &decodeTga, 1, 65536, false},
};

class WriterLimit : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WriterLimit, LargestFitsOneMoreIsRefused) {
    const SizeCase& c = GetParam();
    const Image image = test::makePattern(c.width, c.height, PixelFormat::RGB8);
    const std::string path = test::scratchPath("out");
    std::filesystem::remove(path);
    const Status written = c.encode(image, EncodeOptions{}, path, RunContext::inlineOnly());
    if (!c.fits) {
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().code, ErrorCode::TooLarge);
        EXPECT_NE(message(written.error()).find("limité"), std::string::npos)
            << message(written.error());
        EXPECT_FALSE(std::filesystem::exists(path));
        return;
    }
    ASSERT_TRUE(written) << message(written.error());
    const auto read =
        c.decode(MemoryFile(test::readFile(path)), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(read) << message(read.error());
    EXPECT_EQ(read.value().width, c.width);
    EXPECT_EQ(read.value().height, c.height);
    const auto expected = test::toRgba(image);
    const auto actual = test::toRgba(read.value());
    EXPECT_EQ(actual, expected) << test::firstDifference(actual, expected);
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterLimit, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace convertimg
