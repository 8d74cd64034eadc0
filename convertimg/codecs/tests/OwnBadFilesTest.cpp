// The small bad files of testdata/bad: each refused with its error, no crash.
#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/testsupport/BadFile.h"
#include "convertimg/testsupport/TestFiles.h"

namespace convertimg {
namespace {

using test::BadFile;

// Each row pairs a file with the decoder to run on it and the error expected. One empty file
// serves three decoders: BMP and PCX miss their signature and say NotThisFormat, while TGA has no
// signature at its start and reports Truncated.
const BadFile kBadFiles[] = {
    {"bad/bmp-huge.bmp", &decodeBmp, ErrorCode::TooLarge},
    {"bad/bmp-overflow.bmp", &decodeBmp, ErrorCode::TooLarge},
    {"bad/bmp-zero-width.bmp", &decodeBmp, ErrorCode::Corrupt},
    {"bad/bmp-truncated.bmp", &decodeBmp, ErrorCode::Truncated},
    {"bad/bmp-header-cut.bmp", &decodeBmp, ErrorCode::Truncated},
    {"bad/bmp-offset-past-end.bmp", &decodeBmp, ErrorCode::Truncated},
    {"bad/bmp-rle8-run-too-long.bmp", &decodeBmp, ErrorCode::Corrupt},
    {"bad/bmp-rle8-delta-outside.bmp", &decodeBmp, ErrorCode::Corrupt},
    {"bad/bmp-rle8-truncated.bmp", &decodeBmp, ErrorCode::Truncated},
    {"bad/bmp-rle4-literal-too-long.bmp", &decodeBmp, ErrorCode::Corrupt},
    {"bad/bmp-depth-7.bmp", &decodeBmp, ErrorCode::Unsupported},
    {"bad/empty.bmp", &decodeBmp, ErrorCode::NotThisFormat},
    {"bad/empty.bmp", &decodePcx, ErrorCode::NotThisFormat},
    {"bad/empty.bmp", &decodeTga, ErrorCode::Truncated},
    {"bad/pcx-huge.pcx", &decodePcx, ErrorCode::TooLarge},
    {"bad/pcx-truncated.pcx", &decodePcx, ErrorCode::Truncated},
    {"bad/pcx-run-past-end.pcx", &decodePcx, ErrorCode::Corrupt},
    {"bad/pcx-inverted-window.pcx", &decodePcx, ErrorCode::Corrupt},
    {"bad/pcx-header-cut.pcx", &decodePcx, ErrorCode::Truncated},
    {"bad/pcx-short-lines.pcx", &decodePcx, ErrorCode::Corrupt},
    {"bad/tga-huge.tga", &decodeTga, ErrorCode::TooLarge},
    {"bad/tga-huge-rle.tga", &decodeTga, ErrorCode::TooLarge},
    {"bad/tga-zero-height.tga", &decodeTga, ErrorCode::Corrupt},
    {"bad/tga-truncated.tga", &decodeTga, ErrorCode::Truncated},
    {"bad/tga-rle-run-past-end.tga", &decodeTga, ErrorCode::Corrupt},
    {"bad/tga-rle-truncated.tga", &decodeTga, ErrorCode::Truncated},
    {"bad/tga-colormap-cut.tga", &decodeTga, ErrorCode::Truncated},
    {"bad/tga-depth-12.tga", &decodeTga, ErrorCode::Unsupported},
    {"bad/tga-header-cut.tga", &decodeTga, ErrorCode::Truncated},
};

// Every row becomes a test of its own, so one wrong error does not hide the rows after it.
class BadFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFiles, AreRefusedWithTheirError) {
    const std::vector<std::uint8_t> file = test::readFile(test::testdata(GetParam().name));
    // The limits are the defaults, so rows expecting TooLarge are refused without the caller
    // lowering anything.
    auto image = GetParam().decode(MemoryFile(file), DecodeLimits{}, RunContext::inlineOnly());
    // Must stop here on success, since the lines below read an error that would not exist.
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error().code, GetParam().code) << message(image.error());
    EXPECT_FALSE(message(image.error()).empty());
}

// GoogleTest needs unique names, and bad/empty.bmp appears three times; the row index tells them
// apart, ending in _11, _12 and _13.
INSTANTIATE_TEST_SUITE_P(All, BadFiles, ::testing::ValuesIn(kBadFiles), [](const auto& info) {
    return test::testNameOf(info.param.name) + "_" + std::to_string(info.index);
});

TEST(PixelLimit, IsCheckedBeforeDecoding) {
    // A valid 64 x 64 BMP is refused under a limit of 4095 pixels, accepted at 4096.
    std::vector<std::uint8_t> file(54 + 64 * 64 * 3, 0);
    // Rows of 64 x 3 = 192 bytes are a multiple of four and need no padding, so 54 + 12,288 bytes
    // is the exact file size. The array sets the first 30 bytes; the rest of the header stays
    // zero, which includes the compression field and so means uncompressed.
    const std::uint8_t header[] = {'B', 'M', 0, 0,  0, 0, 0, 0,  0, 0, 54, 0, 0, 0,  40,
                                   0,   0,   0, 64, 0, 0, 0, 64, 0, 0, 0,  1, 0, 24, 0};
    std::copy(std::begin(header), std::end(header), file.begin());
    DecodeLimits limits;
    // One less than the 64 x 64 = 4096 pixels of the picture.
    limits.maxPixels = 4095;
    auto refused = decodeBmp(MemoryFile(file), limits, RunContext::inlineOnly());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, ErrorCode::TooLarge);
    // The limit is inclusive: a picture of exactly this many pixels passes.
    limits.maxPixels = 4096;
    EXPECT_TRUE(decodeBmp(MemoryFile(file), limits, RunContext::inlineOnly()).ok());
}

}  // namespace
}  // namespace convertimg
