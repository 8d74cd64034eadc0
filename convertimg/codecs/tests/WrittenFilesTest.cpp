// What the encoders write, as independent readers see it (GraphicsMagick and
// libtiff's tiffinfo), and the encoder options and ICC profiles.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/testsupport/Cases.h"
#include "convertimg/testsupport/ProgramRun.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

// Small images go through the encoders and are then judged in two ways. Outside programs must
// accept the files and report the right size and compression, while round trips through our own
// decoders check ICC profiles and GIF dithering. JPEG quality is judged on the encoded bytes
// alone. The tests write into a temporary directory of their own and run the codecs inline, so
// they share no files or workers.
struct Written {
    const char* name;
    EncodeFn encode;
    const char* extension;
    // Null for formats other than TIFF, which skips the tiffinfo run.
    const char* tiffScheme;      // "Compression Scheme" that tiffinfo must print
    std::optional<int> byteAt2;  // TGA image type or PCX encoding, read from the file
    bool tiffPredictor = false;  // LZW with horizontal differencing
};

constexpr Written kWritten[] = {
    {"jpg", encodeJpeg, "jpg", nullptr, std::nullopt},
    {"png", encodePng, "png", nullptr, std::nullopt},
    {"tiff", encodeTiff, "tif", "None", std::nullopt},
    {"tifPck", encodeTiffPackBits, "tif", "PackBits", std::nullopt},
    {"tifLZW", encodeTiffLzw, "tif", "LZW", std::nullopt, true},
    {"gif", encodeGif, "gif", nullptr, std::nullopt},
    {"bmp", encodeBmp, "bmp", nullptr, std::nullopt},
    {"pcx", encodePcx, "pcx", nullptr, 1},
    {"tga", encodeTga, "tga", nullptr, std::nullopt},
    {"tgaRle", encodeTgaRle, "tga", nullptr, 10},
};

// Odd widths bring out row padding: 3 pixels of 24 bits are 9 bytes, which a BMP row pads to 12.
const test::Shape kShapes[] = {
    {"rgba7x3", 7, 3, PixelFormat::RGBA8},
    {"gray5x4", 5, 4, PixelFormat::Gray8},
    // Not 1x1: this GraphicsMagick reports a sound 1x1 24-bit BMP as cut short.
    // The round trips of the format matrix cover 1x1.
    {"bgr3x1", 3, 1, PixelFormat::BGR8},
};

using WrittenShape = test::Crossed<Written, test::Shape>;
class IndependentReaders : public ::testing::TestWithParam<WrittenShape> {};

TEST_P(IndependentReaders, AcceptTheFileWithItsSizeAndCompression) {
    const auto& [w, shape] = GetParam();
    test::TempDir dir;
    const std::string path = dir.file(std::string("out.") + w.extension).string();
    const Image image = test::makePattern(shape.width, shape.height, shape.format);
    ASSERT_TRUE(w.encode(image, EncodeOptions{}, path, RunContext::inlineOnly()));

    std::string gm;
    // The exit code is checked first, and the captured output is shown when it is not zero.
    ASSERT_EQ(test::runProgram({"gm", "identify", "-verbose", path}, gm), 0) << gm;
    const std::string geometry = std::to_string(shape.width) + "x" + std::to_string(shape.height);
    EXPECT_NE(gm.find("Geometry: " + geometry), std::string::npos) << gm;

    if (w.tiffScheme) {
        std::string info;
        ASSERT_EQ(test::runProgram({"tiffinfo", path}, info), 0) << info;
        EXPECT_NE(info.find(std::string("Compression Scheme: ") + w.tiffScheme), std::string::npos)
            << info;
        // tiffinfo can exit with 0 and still complain about a tag, so its text is searched too.
        EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
        // Checked both ways: the predictor must be reported for the LZW variant and must be absent
        // from the plain and PackBits files.
        EXPECT_EQ(info.find("Predictor: horizontal differencing") != std::string::npos,
                  w.tiffPredictor)
            << info;
    }
    if (w.byteAt2) {
        const auto bytes = test::readFile(path);
        // Guards the index below; byte 2 exists only from three bytes on.
        ASSERT_GT(bytes.size(), 2u);
        // TGA type 10 is run-length true colour. It is expected for the gray shape as well, so
        // that encoder must not switch to the gray type 11.
        EXPECT_EQ(bytes[2], *w.byteAt2);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, IndependentReaders,
                         ::testing::ValuesIn(test::crossProduct(kWritten, kShapes)),
                         test::CaseName{});

struct IccCase {
    const char* name;
    EncodeFn encode;
    DecodeFn decode;
    // Length of the made-up profile, chosen to fall on either side of what one JPEG segment holds.
    std::size_t profileBytes;
};

void PrintTo(const IccCase& c, std::ostream* out) {
    *out << c.name;
}

// 70000 bytes do not fit one JPEG APP2 segment (65519 at most): two chunks.
constexpr IccCase kIccCases[] = {
    {"jpgOneChunk", encodeJpeg, decodeJpeg, 560},
    {"jpgTwoChunks", encodeJpeg, decodeJpeg, 70000},
    {"png", encodePng, decodePng, 560},
    {"tiff", encodeTiffLzw, decodeTiff, 70000},
};

class IccProfile : public ::testing::TestWithParam<IccCase> {};

TEST_P(IccProfile, ComesBackByteForByte) {
    const IccCase& c = GetParam();
    test::TempDir dir;
    Image image = test::makePattern(6, 4, PixelFormat::RGB8);
    image.icc = test::fakeIccProfile(c.profileBytes);
    // No extension is needed, because encoder and decoder are called directly and not chosen by
    // file name.
    const std::string path = dir.file("icc").string();
    ASSERT_TRUE(c.encode(image, EncodeOptions{}, path, RunContext::inlineOnly()));
    Result<Image> back =
        c.decode(MemoryFile(test::readFile(path)), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(back) << message(back.error());
    // Compares length and content, so chunks joined in the wrong order or a lost tail would show.
    // With a full first chunk, 70000 bytes split into 65519 and 4481.
    EXPECT_EQ(back.value().icc, image.icc);
}

INSTANTIATE_TEST_SUITE_P(Formats, IccProfile, ::testing::ValuesIn(kIccCases),
                         [](const ::testing::TestParamInfo<IccCase>& info) {
                             return std::string(info.param.name);
                         });

// A profile travels only with the colours it describes: a CMYK file decoded to
// RGB, or an RGB profile on gray pixels, would make the result unreadable.
struct IccFitCase {
    const char* name;
    EncodeFn encode;
    DecodeFn decode;
    PixelFormat format;
    // Colour space signature as ICC headers store it: four characters, hence the trailing space in
    // "RGB ".
    const char* colourSpace;
    bool kept;
};

void PrintTo(const IccFitCase& c, std::ostream* out) {
    *out << c.name;
}

// Matching and mismatched pairs stand side by side, so neither dropping every profile nor keeping
// every one would pass.
const IccFitCase kIccFitCases[] = {
    {"jpgRgbOnRgb", encodeJpeg, decodeJpeg, PixelFormat::RGB8, "RGB ", true},
    {"jpgCmykOnRgb", encodeJpeg, decodeJpeg, PixelFormat::RGB8, "CMYK", false},
    {"jpgGrayOnGray", encodeJpeg, decodeJpeg, PixelFormat::Gray8, "GRAY", true},
    {"jpgRgbOnGray", encodeJpeg, decodeJpeg, PixelFormat::Gray8, "RGB ", false},
    {"pngCmykOnRgb", encodePng, decodePng, PixelFormat::RGB8, "CMYK", false},
    {"tiffCmykOnRgb", encodeTiff, decodeTiff, PixelFormat::RGB8, "CMYK", false},
    {"tiffGrayOnGray", encodeTiff, decodeTiff, PixelFormat::Gray8, "GRAY", true},
};

class IccFit : public ::testing::TestWithParam<IccFitCase> {};

TEST_P(IccFit, ProfileKeptOnlyWithItsColours) {
    const IccFitCase& c = GetParam();
    test::TempDir dir;
    Image image = test::makePattern(6, 4, c.format);
    image.icc = test::fakeIccProfile(600, c.colourSpace);
    const std::string path = dir.file("icc").string();
    ASSERT_TRUE(c.encode(image, EncodeOptions{}, path, RunContext::inlineOnly()));
    Result<Image> back =
        c.decode(MemoryFile(test::readFile(path)), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(back) << message(back.error());
    // A dropped profile must come back as an empty vector, not as a damaged or partial one. The
    // round trip doesn't tell whether the encoder or the decoder dropped it.
    EXPECT_EQ(back.value().icc, c.kept ? image.icc : std::vector<std::uint8_t>{});
}

INSTANTIATE_TEST_SUITE_P(Formats, IccFit, ::testing::ValuesIn(kIccFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The quality is part of the file name, so several results can share one directory. EXPECT is used
// because GoogleTest's ASSERT macros can't be used in a function that returns a value.
std::vector<std::uint8_t> encodedJpeg(const Image& image, int quality, const test::TempDir& dir) {
    EncodeOptions options;
    options.jpegQuality = quality;
    const std::string path = dir.file("q" + std::to_string(quality) + ".jpg").string();
    EXPECT_TRUE(encodeJpeg(image, options, path, RunContext::inlineOnly()));
    return test::readFile(path);
}

TEST(JpegQuality, ZeroIsTheEncodersLowestAndHigherCostsMore) {
    test::TempDir dir;
    const Image image = test::makePattern(64, 48, PixelFormat::RGB8);
    const auto q0 = encodedJpeg(image, 0, dir);
    const auto q1 = encodedJpeg(image, 1, dir);
    const auto q80 = encodedJpeg(image, 80, dir);
    const auto q100 = encodedJpeg(image, 100, dir);
    // Identical bytes, not just equal sizes: 0 has to act as quality 1, and the encoder has to
    // write the same file for the same input.
    EXPECT_EQ(q0, q1);
    // Strictly smaller, so a quality setting that was ignored would fail here.
    EXPECT_LT(q1.size(), q80.size());
    EXPECT_LT(q80.size(), q100.size());
}

TEST(GifDither, ChangesThePixelsOnlyWhenColoursMustBeReduced) {
    test::TempDir dir;
    // Encodes, reads back and returns RGBA pixels. Two file names are reused across calls, which
    // works because each file is read before the next call overwrites it.
    const auto write = [&](const Image& image, bool dither) {
        EncodeOptions options;
        options.dither = dither;
        const std::string path = dir.file(dither ? "d.gif" : "n.gif").string();
        EXPECT_TRUE(encodeGif(image, options, path, RunContext::inlineOnly()));
        Result<Image> back =
            decodeGif(MemoryFile(test::readFile(path)), DecodeLimits{}, RunContext::inlineOnly());
        EXPECT_TRUE(back);
        // A failed decode is already recorded above; the empty result avoids asking for a value
        // that isn't there.
        return back ? test::toRgba(back.value()) : std::vector<std::uint8_t>{};
    };
    const Image many = test::makePattern(64, 64, PixelFormat::RGB8);  // > 256 colours
    // Makes sure the image really exceeds a GIF palette; with 256 colours or fewer, the next
    // comparison would prove nothing about dithering.
    ASSERT_GT(test::countColours(test::toRgba(many)), 256u);
    EXPECT_NE(write(many, true), write(many, false));
    // 8 x 8 is 64 pixels, so at most 64 colours, which fit a palette of 256 without any reduction.
    const Image few = test::makePattern(8, 8, PixelFormat::RGB8);  // kept exactly
    EXPECT_EQ(write(few, true), write(few, false));
    // The line before shows only that both settings agree; this one shows that the colours they
    // agree on are the original ones.
    EXPECT_EQ(write(few, true), test::toRgba(few));
}

}  // namespace
}  // namespace convertimg
