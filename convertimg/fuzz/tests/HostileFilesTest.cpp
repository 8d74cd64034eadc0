// Crafted files that claim far more than they hold: each decoder refuses them
// before it allocates, and the program leaves the result folder empty.
#include "libcodecs/LibCodecs.h"
#include "owncodecs/OwnCodecs.h"
#include "testsupport/BadFile.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/TestFiles.h"
#include "testsupport/TestImages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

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
    {"hostile/tiff-fax-cut-short.tif", decodeTiff, ErrorCode::Corrupt, "Premature EOF"},
    {"hostile/gif-frame-beyond-file.gif", decodeGif, ErrorCode::TooLarge, "4096 x 4096"},
    {"hostile/jpeg-corrupt-scan-warns.jpg", decodeJpeg, ErrorCode::Corrupt, "bad Huffman code"},
};

fs::path hostile(const char* name) {
    return test::testdata(std::string("hostile/") + name);
}

class HostileFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(HostileFile, IsRefusedWithItsReason) {
    const BadFile& h = GetParam();
    const auto bytes = test::readFile(test::testdata(h.name));
    ASSERT_FALSE(bytes.empty());
    const Result<Image> image = h.decode(MemoryFile(bytes), DecodeLimits{});
    ASSERT_FALSE(image) << "decoded " << image.value().width << " x " << image.value().height;
    EXPECT_EQ(image.error().code, h.code) << message(image.error());
    EXPECT_NE(image.error().detail.find(h.detail), std::string::npos) << message(image.error());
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
    const Result<Image> image = decodeGif(MemoryFile(bytes), DecodeLimits{});
    ASSERT_TRUE(image) << message(image.error());
    const Image& img = image.value();
    EXPECT_EQ(img.width, 2);
    EXPECT_EQ(img.height, 2);
    ASSERT_EQ(img.format, PixelFormat::RGBA8);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) EXPECT_EQ(img.row(y)[4 * x + 3], 0) << x << "," << y;
}

// The time budget: a decoder whose budget is spent stops at its next row or
// scan with a French reason; with the default budget the same file decodes.
struct Budgeted {
    const char* name;
    EncodeFn encode;
    DecodeFn decode;
};

void PrintTo(const Budgeted& c, std::ostream* out) {
    *out << c.name;
}

const Budgeted kBudgeted[] = {
    {"jpeg", encodeJpeg, decodeJpeg},
    {"gif", encodeGif, decodeGif},
    {"tiff", encodeTiff, decodeTiff},
    {"tiff_lzw", encodeTiffLzw, decodeTiff},
};

class TimeBudget : public ::testing::TestWithParam<Budgeted> {};

TEST_P(TimeBudget, SpentBudgetStopsTheDecode) {
    const Budgeted& b = GetParam();
    test::TempDir dir;
    const fs::path path = dir.file("image");
    ASSERT_TRUE(
        b.encode(test::makePattern(24, 16, PixelFormat::RGB8), EncodeOptions{}, path.string()));
    const auto bytes = test::readFile(path);

    const Result<Image> whole = b.decode(MemoryFile(bytes), DecodeLimits{});
    ASSERT_TRUE(whole) << message(whole.error());
    EXPECT_EQ(whole.value().width, 24);

    DecodeLimits spent;
    spent.timeBudget = std::chrono::milliseconds{0};
    const Result<Image> stopped = b.decode(MemoryFile(bytes), spent);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().code, ErrorCode::TooLarge);
    EXPECT_EQ(stopped.error().detail, "lecture arrêtée après 0 ms");
}

INSTANTIATE_TEST_SUITE_P(Decoders, TimeBudget, ::testing::ValuesIn(kBudgeted),
                         [](const ::testing::TestParamInfo<Budgeted>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace convertimg
