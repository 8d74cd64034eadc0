// Small damaged files in testdata/bad: each refused with the right kind of
// error and a French reason, without crash or unbounded allocation.
#include <filesystem>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/testsupport/BadFile.h"
#include "convertimg/testsupport/Formats.h"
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

// Every writer of the registry, its file read by the reader the registry picks.
class PixelLimit : public ::testing::TestWithParam<test::Writer> {};

// A sound 16x16 file against limits just under and at its size.
TEST_P(PixelLimit, RefusesOneMoreThanAllowed) {
    const test::Writer& w = GetParam();
    test::TempDir dir;
    const auto path = dir.file("a" + std::string(w.extension));
    ASSERT_TRUE(w.encode(test::makePattern(16, 16, PixelFormat::RGB8), EncodeOptions{},
                         path.string(), RunContext::inlineOnly()));
    const ReadFormat* reader = test::readerOf(path);
    ASSERT_NE(reader, nullptr);
    const auto bytes = test::readFile(path);
    DecodeLimits limits;
    limits.maxPixels = 16 * 16;
    EXPECT_TRUE(reader->decode(MemoryFile(bytes), limits, RunContext::inlineOnly()));
    limits.maxPixels = 16 * 16 - 1;
    Result<Image> refused = reader->decode(MemoryFile(bytes), limits, RunContext::inlineOnly());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::TooLarge);
}

// Every prefix of a sound file is refused, never decoded into garbage or a crash,
// whether the file is short or claims more than it holds.
TEST_P(PixelLimit, EveryTruncationIsRefused) {
    const test::Writer& w = GetParam();
    ASSERT_NE(w.facts, nullptr) << "no facts for " << w.name;
    test::TempDir dir;
    const auto path = dir.file("b" + std::string(w.extension));
    constexpr int kWidth = 9;
    ASSERT_TRUE(w.encode(test::makePattern(kWidth, 7, PixelFormat::RGBA8), EncodeOptions{},
                         path.string(), RunContext::inlineOnly()));
    const ReadFormat* reader = test::readerOf(path);
    ASSERT_NE(reader, nullptr);
    const auto bytes = test::readFile(path);
    for (std::size_t n = 0; n + w.facts->unreadTail(kWidth) < bytes.size(); ++n) {
        const std::span<const std::uint8_t> held(bytes.data(), n);
        EXPECT_FALSE(reader->decode(MemoryFile(held), DecodeLimits{}, RunContext::inlineOnly()))
            << n << " of " << bytes.size() << " bytes decoded";
        // Shrunk while read, its size still saying more: decoders read as they
        // go and must not trust the size alone.
        EXPECT_FALSE(reader->decode(test::ShrunkFile(held, bytes.size()), DecodeLimits{},
                                    RunContext::inlineOnly()))
            << n << " of " << bytes.size() << " bytes of a shrunk file decoded";
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, PixelLimit, ::testing::ValuesIn(test::writers()),
                         test::CaseName{});

}  // namespace
}  // namespace convertimg
