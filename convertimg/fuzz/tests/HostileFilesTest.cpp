// Crafted files that claim far more than they hold: each decoder refuses them
// before it allocates, and the program leaves the result folder empty.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/testsupport/BadFile.h"
#include "convertimg/testsupport/Formats.h"
#include "convertimg/testsupport/FrenchText.h"
#include "convertimg/testsupport/ProgramRun.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

namespace fs = std::filesystem;

using test::BadFile;

const BadFile kHostile[] = {
    {"hostile/bmp-100000x100000.bmp", decodeBmp, ErrorCode::TooLarge, "100000 x 100000"},
    {"hostile/pcx-65534x65534.pcx", decodePcx, ErrorCode::TooLarge, "65534 x 65534"},
    {"hostile/tga-65535x65535-rle.tga", decodeTga, ErrorCode::TooLarge, "65535 x 65535"},
    {"hostile/png-100000x100000.png", decodePng, ErrorCode::TooLarge, "100000 x 100000"},
    {"hostile/png-huge-chunk.png", decodePng, ErrorCode::Truncated, "blocs PNG"},
    {"hostile/tiff-strip-4gb.tif", decodeTiff, ErrorCode::Corrupt, "ligne TIFF 0"},
    {"hostile/tiff-fax-cut-short.tif", decodeTiff, ErrorCode::Corrupt,
     "données finies avant la fin de la page"},
    {"hostile/gif-frame-beyond-file.gif", decodeGif, ErrorCode::TooLarge, "4096 x 4096"},
    {"hostile/jpeg-corrupt-scan-warns.jpg", decodeJpeg, ErrorCode::Corrupt,
     "code de Huffman invalide"},
};

fs::path hostile(const char* name) {
    return test::testdata(std::string("hostile/") + name);
}

class HostileFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(HostileFile, IsRefusedWithItsReason) {
    const BadFile& h = GetParam();
    const auto bytes = test::readFile(test::testdata(h.name));
    ASSERT_FALSE(bytes.empty());
    const Result<Image> image =
        h.decode(MemoryFile(bytes), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_FALSE(image) << "decoded " << image.value().width << " x " << image.value().height;
    EXPECT_EQ(image.error().code, h.code) << message(image.error());
    EXPECT_NE(image.error().detail.find(h.detail), std::string::npos) << message(image.error());
    EXPECT_EQ(test::englishWordIn(message(image.error())), "") << message(image.error());
}

// ConvertImg without a shell and without a display, standard error kept.
test::ProgramRun runConvertImg(const std::vector<std::string>& arguments, const fs::path& errFile) {
    std::vector<std::string> argv{CONVERTIMG_EXE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test::runWithoutDisplay(std::move(argv), errFile);
}

TEST_P(HostileFile, ProgramReportsItAndLeavesNoResult) {
    const BadFile& h = GetParam();
    test::TempDir dir;
    const fs::path out = dir.file("out");
    fs::create_directory(out);
    const test::ProgramRun run =
        runConvertImg({"/png", "/S", test::testdata(h.name), out.string()}, dir.file("err.txt"));
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("Échec de la conversion de " + test::testdata(h.name)),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find(describe(h.code)), std::string::npos) << run.errors;
    EXPECT_TRUE(fs::is_empty(out)) << fs::directory_iterator(out)->path();
}

INSTANTIATE_TEST_SUITE_P(Crafted, HostileFile, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<BadFile>& info) {
                             return test::testNameOf(info.param.name);
                         });

// A frame far outside its screen is drawn where it overlaps (nowhere): the
// screen comes out whole and transparent, nothing written beyond it.
TEST(GifFrame, OffTheScreenLeavesTheScreenTransparent) {
    const auto bytes = test::readFile(hostile("gif-frame-off-screen.gif"));
    const Result<Image> image =
        decodeGif(MemoryFile(bytes), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(image) << message(image.error());
    const Image& img = image.value();
    EXPECT_EQ(img.width, 2);
    EXPECT_EQ(img.height, 2);
    ASSERT_EQ(img.format, PixelFormat::RGBA8);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            EXPECT_EQ(img.row(y)[4 * x + 3], 0) << x << "," << y;
        }
    }
}

// A stop request: every decoder that reads pixels in many steps, and every
// encoder, ends at its next row, strip, scan or piece with the stop's error;
// withdrawn, the same file goes through. Every writer of the registry, read by
// the reader it picks for the file.

// Holds a stop request for one scope.
struct StopRequested {
    StopRequested() { requestStop(0); }
    ~StopRequested() { withdrawStopRequest(); }
};

class StopRequest : public ::testing::TestWithParam<test::Writer> {};

TEST_P(StopRequest, EndsTheWorkWithTheStopsError) {
    const test::Writer& writer = GetParam();
    test::TempDir dir;
    const fs::path path = dir.file("image" + std::string(writer.extension));
    // Larger than a file writer's buffer, so that its writes see the request.
    const Image image = test::makePattern(512, 256, PixelFormat::RGB8);
    ASSERT_TRUE(writer.encode(image, EncodeOptions{}, path.string(), RunContext::inlineOnly()));
    const ReadFormat* reader = test::readerOf(path);
    ASSERT_NE(reader, nullptr);
    const auto bytes = test::readFile(path);
    ASSERT_TRUE(reader->decode(MemoryFile(bytes), DecodeLimits{}, RunContext::inlineOnly()));

    StopRequested stop;
    const Status written = writer.encode(image, EncodeOptions{}, dir.file("stopped").string(),
                                         RunContext::inlineOnly());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, ErrorCode::Cancelled);
    const bool readInOneStep = reader->decode == decodeBmp || reader->decode == decodePcx ||
                               reader->decode == decodeTga;  // quick and linear in the file
    if (!readInOneStep) {
        const Result<Image> read =
            reader->decode(MemoryFile(bytes), DecodeLimits{}, RunContext::inlineOnly());
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code, ErrorCode::Cancelled);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, StopRequest, ::testing::ValuesIn(test::writers()),
                         test::CaseName{});

}  // namespace
}  // namespace convertimg
