// Small damaged files in testdata/bad: each refused with the right kind of
// error and a French reason, without crash or unbounded allocation.
#include <filesystem>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/testsupport/BadFile.h"
#include "convertimg/testsupport/FrenchText.h"
#include "convertimg/testsupport/ShrunkFile.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

using test::BadFile;

const BadFile kBadFiles[] = {
    {"bad/png-header-cut.png", decodePng, ErrorCode::Truncated},
    {"bad/png-truncated-in-idat.png", decodePng, ErrorCode::Truncated},
    {"bad/png-over-pixel-limit.png", decodePng, ErrorCode::TooLarge},
    {"bad/png-larger-than-file.png", decodePng, ErrorCode::TooLarge},
    {"bad/jpeg-header-cut.jpg", decodeJpeg, ErrorCode::Truncated},
    {"bad/jpeg-truncated-in-scan.jpg", decodeJpeg, ErrorCode::Truncated},
    {"bad/jpeg-over-pixel-limit.jpg", decodeJpeg, ErrorCode::TooLarge},
    {"bad/jpeg-larger-than-file.jpg", decodeJpeg, ErrorCode::TooLarge},
    {"bad/tiff-header-cut.tif", decodeTiff, ErrorCode::Truncated},
    {"bad/tiff-directory-cut.tif", decodeTiff, ErrorCode::Corrupt},
    {"bad/tiff-over-pixel-limit.tif", decodeTiff, ErrorCode::TooLarge},
    {"bad/tiff-larger-than-file.tif", decodeTiff, ErrorCode::TooLarge},
    {"bad/gif-header-cut.gif", decodeGif, ErrorCode::Corrupt},
    {"bad/gif-truncated-lzw.gif", decodeGif, ErrorCode::Truncated},
    {"bad/gif-over-pixel-limit.gif", decodeGif, ErrorCode::TooLarge},
    {"bad/gif-larger-than-file.gif", decodeGif, ErrorCode::TooLarge},
};

class BadFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFiles, AreRefusedWithTheirReason) {
    const BadFile& bad = GetParam();
    const auto bytes = test::readFile(test::testdata(bad.name));
    Result<Image> image = bad.decode(MemoryFile(bytes), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().code, bad.code) << message(image.error());
    EXPECT_FALSE(image.error().detail.empty());
    EXPECT_EQ(test::englishWordIn(message(image.error())), "") << message(image.error());
}

INSTANTIATE_TEST_SUITE_P(Files, BadFiles, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<BadFile>& info) {
                             return test::testNameOf(info.param.name);
                         });

// A 4 x 3 picture whose header asks for tiles of 32768 x 32768: refused by its
// header, before gigabytes are set aside for one tile.
TEST(BadTiff, TilesFarLargerThanThePictureAreRefusedUnread) {
    const auto bytes = test::readFile(test::testdata("bad/tiff-tiles-larger-than-picture.tif"));
    Result<Image> image = decodeTiff(MemoryFile(bytes), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().detail, "tuiles TIFF démesurées pour l'image");
}

struct Codec {
    const char* name;
    EncodeFn encode;
    DecodeFn decode;
};

void PrintTo(const Codec& c, std::ostream* out) {
    *out << c.name;
}

constexpr Codec kCodecs[] = {
    {"jpg", encodeJpeg, decodeJpeg},
    {"png", encodePng, decodePng},
    {"tif", encodeTiffLzw, decodeTiff},
    {"gif", encodeGif, decodeGif},
};

class PixelLimit : public ::testing::TestWithParam<Codec> {};

// A sound 16x16 file against limits just under and at its size.
TEST_P(PixelLimit, RefusesOneMoreThanAllowed) {
    const Codec& c = GetParam();
    test::TempDir dir;
    const std::string path = dir.file(std::string("a.") + c.name).string();
    ASSERT_TRUE(c.encode(test::makePattern(16, 16, PixelFormat::RGB8), EncodeOptions{}, path,
                         RunContext::inlineOnly()));
    const auto bytes = test::readFile(path);
    DecodeLimits limits;
    limits.maxPixels = 16 * 16;
    EXPECT_TRUE(c.decode(MemoryFile(bytes), limits, RunContext::inlineOnly()));
    limits.maxPixels = 16 * 16 - 1;
    Result<Image> refused = c.decode(MemoryFile(bytes), limits, RunContext::inlineOnly());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::TooLarge);
}

// Every prefix of a sound file is refused, never decoded into garbage or a crash,
// whether the file is short or claims more than it holds.
TEST_P(PixelLimit, EveryTruncationIsRefused) {
    const Codec& c = GetParam();
    test::TempDir dir;
    const std::string path = dir.file(std::string("b.") + c.name).string();
    ASSERT_TRUE(c.encode(test::makePattern(9, 7, PixelFormat::RGBA8), EncodeOptions{}, path,
                         RunContext::inlineOnly()));
    const auto bytes = test::readFile(path);
    // Bytes after the last pixel that a decoder need not see: a GIF's trailer
    // (giflib stops after the first frame), a PNG's 12-byte IEND chunk.
    const std::size_t keepsAll = c.decode == decodeGif ? 1 : c.decode == decodePng ? 12 : 0;
    for (std::size_t n = 0; n + keepsAll < bytes.size(); ++n) {
        const std::span<const std::uint8_t> held(bytes.data(), n);
        EXPECT_FALSE(c.decode(MemoryFile(held), DecodeLimits{}, RunContext::inlineOnly()))
            << n << " of " << bytes.size() << " bytes decoded";
        // Shrunk while read, its size still saying more: decoders read as they
        // go and must not trust the size alone.
        EXPECT_FALSE(c.decode(test::ShrunkFile(held, bytes.size()), DecodeLimits{},
                              RunContext::inlineOnly()))
            << n << " of " << bytes.size() << " bytes of a shrunk file decoded";
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, PixelLimit, ::testing::ValuesIn(kCodecs),
                         [](const ::testing::TestParamInfo<Codec>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace convertimg
