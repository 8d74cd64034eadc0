// Every read format against every write variant: a generated image is written
// and read in the read format, then written in the write variant and read back.
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

using test::toRgba;

enum class Fidelity {
    Exact,    // lossless
    Jpeg,     // within a PSNR bound, alpha flattened onto white
    Palette,  // exact up to 256 colours, else within a PSNR bound; alpha cut at 128
};

struct Variant {
    const char* name;
    EncodeFn encode;
    DecodeFn decode;
    Fidelity fidelity;
    bool keepsAlpha;
    bool keepsGray;
};

void PrintTo(const Variant* c, std::ostream* out) {
    *out << c->name;
}

// The write variants, each with the decoder that reads it back.
constexpr Variant kVariants[] = {
    {"jpg", encodeJpeg, decodeJpeg, Fidelity::Jpeg, false, true},
    {"png", encodePng, decodePng, Fidelity::Exact, true, true},
    {"tiff", encodeTiff, decodeTiff, Fidelity::Exact, true, true},
    {"tifPck", encodeTiffPackBits, decodeTiff, Fidelity::Exact, true, true},
    {"tifLZW", encodeTiffLzw, decodeTiff, Fidelity::Exact, true, true},
    {"gif", encodeGif, decodeGif, Fidelity::Palette, true, false},
    {"bmp", encodeBmp, decodeBmp, Fidelity::Exact, false, false},
    {"pcx", encodePcx, decodePcx, Fidelity::Exact, false, false},
    {"tga", encodeTga, decodeTga, Fidelity::Exact, true, false},
    {"tgaRle", encodeTgaRle, decodeTga, Fidelity::Exact, true, false},
};

// The read formats: the first variant of each format makes its source file.
constexpr std::string_view kReadFormats[] = {
    "jpg", "png", "tiff", "gif", "bmp", "pcx", "tga",
};

struct Picture {
    const char* name;
    int width, height;
    PixelFormat format;
    bool bottomUp;
};

void PrintTo(const Picture& c, std::ostream* out) {
    *out << c.name;
}

constexpr Picture kPictures[] = {
    {"rgb7x3", 7, 3, PixelFormat::RGB8, false},
    {"rgba7x3", 7, 3, PixelFormat::RGBA8, false},
    {"gray7x3", 7, 3, PixelFormat::Gray8, false},
    {"grayAlpha5x4", 5, 4, PixelFormat::GrayAlpha8, false},
    {"bgrBottomUp9x5", 9, 5, PixelFormat::BGR8, true},
    {"bgra1x1", 1, 1, PixelFormat::BGRA8, false},
    {"rgb1x1", 1, 1, PixelFormat::RGB8, false},
    {"manyColours40x30", 40, 30, PixelFormat::RGB8, false},
};

// Hard edges (a GIF's transparent pixels flattened to white) cost a 7x3 JPEG with
// subsampled chroma about 28 dB; a swapped or misplaced channel costs far more.
constexpr double kJpegPsnr = 26.0;
constexpr double kPalettePsnr = 30.0;

const Variant& variantNamed(std::string_view name) {
    for (const auto& v : kVariants) {
        if (name == v.name) {
            return v;
        }
    }
    throw std::logic_error("no variant " + std::string(name));
}

EncodeOptions matrixOptions() {
    EncodeOptions options;
    options.jpegQuality = 95;
    return options;
}

Result<Image> roundTrip(const Variant& v, const Image& image, const test::TempDir& dir) {
    const auto path = dir.file(std::string("out.") + v.name).string();
    if (auto written = v.encode(image, matrixOptions(), path, RunContext::inlineOnly()); !written) {
        return written.error();
    }
    return v.decode(MemoryFile(test::readFile(path)), DecodeLimits{}, RunContext::inlineOnly());
}

// What the decoded result must hold, as RGBA, given what was written.
std::vector<std::uint8_t> expectedAfter(const Variant& v, const Image& written, bool decodedAlpha) {
    std::vector<std::uint8_t> rgba = toRgba(written);
    if (v.fidelity == Fidelity::Palette) {
        rgba = test::thresholdAlpha(std::move(rgba));
    }
    if (!decodedAlpha) {
        rgba = test::flattenOnWhite(std::move(rgba));
    }
    return rgba;
}

void expectFaithful(const Variant& v, const Image& written, const Image& decoded) {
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

using MatrixParam = std::tuple<std::string_view, const Variant*, Picture>;

class FormatMatrix : public ::testing::TestWithParam<MatrixParam> {};

TEST_P(FormatMatrix, WrittenThenReadBackKeepsThePixels) {
    const auto& [readName, write, picture] = GetParam();
    test::TempDir dir;
    const Image generated =
        test::makePattern(picture.width, picture.height, picture.format, picture.bottomUp);

    // The image as the converter would have read it from a file of the read format.
    const Variant& read = variantNamed(readName);
    Result<Image> source = roundTrip(read, generated, dir);
    ASSERT_TRUE(source) << message(source.error());
    expectFaithful(read, generated, source.value());

    Result<Image> result = roundTrip(*write, source.value(), dir);
    ASSERT_TRUE(result) << message(result.error());
    expectFaithful(*write, source.value(), result.value());
    if (write->keepsAlpha && hasTranslucentPixel(source.value())) {
        EXPECT_TRUE(hasAlpha(result.value().format)) << "alpha lost";
    }
    if (write->keepsGray && isGrayFormat(source.value().format)) {
        EXPECT_TRUE(isGrayFormat(result.value().format)) << "gray became colour";
    }
}

std::vector<const Variant*> allVariants() {
    std::vector<const Variant*> out;
    for (const auto& v : kVariants) {
        out.push_back(&v);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(AllPairs, FormatMatrix,
                         ::testing::Combine(::testing::ValuesIn(kReadFormats),
                                            ::testing::ValuesIn(allVariants()),
                                            ::testing::ValuesIn(kPictures)),
                         [](const ::testing::TestParamInfo<MatrixParam>& info) {
                             return "from_" + std::string(std::get<0>(info.param)) + "_to_" +
                                    std::get<1>(info.param)->name + "_" +
                                    std::get<2>(info.param).name;
                         });

}  // namespace
}  // namespace convertimg
