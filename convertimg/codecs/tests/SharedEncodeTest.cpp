// Encoders that hand pieces of an image (strips, bands of rows) to the run's
// free workers write the same bytes as on one thread, lossless ones keep every
// pixel and the others stay close: images of one strip or less, of a few
// strips, of many, with odd widths, one row, every pixel layout.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/testsupport/Helpers.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

struct Encoder {
    const char* name;
    EncodeFn encode;
    DecodeFn decode;
    bool dither = false;
    bool lossless = true;
    int maxSide = 1 << 30;
    bool flattensAlpha = false;  // onto white: the format holds none
};

const Encoder kEncoders[] = {
    {"tiff", encodeTiff, decodeTiff},
    {"tifPck", encodeTiffPackBits, decodeTiff},
    {"tifLZW", encodeTiffLzw, decodeTiff},
    {"tgaRle", encodeTgaRle, decodeTga, false, true, 65535},
    {"pcx", encodePcx, decodePcx, false, true, 65534, true},
    {"bmp", encodeBmp, decodeBmp, false, true, 1 << 30, true},
    // Photographic content: a palette from the quantizer, bands of rows
    // mapped by every worker, dithered ones after a lead-in of their own.
    {"gif", encodeGif, decodeGif, false, false, 65535},
    {"gif_dither", encodeGif, decodeGif, true, false, 65535},
};

struct Shape {
    const char* name;
    int width;
    int height;
    PixelFormat format;
    bool bottomUp;
};

// TIFF strips hold about 64 KiB.
const Shape kShapes[] = {
    {"one_pixel", 1, 1, PixelFormat::RGB8, false},
    {"one_strip_gray", 200, 100, PixelFormat::Gray8, false},
    {"seven_strips", 1000, 140, PixelFormat::RGB8, false},
    {"many_strips_bgr_bottom_up", 1001, 1203, PixelFormat::BGR8, true},
    {"many_strips_rgba_odd_width", 777, 913, PixelFormat::BGRA8, false},
    {"gray_alpha", 613, 711, PixelFormat::GrayAlpha8, false},
    {"one_row", 300'001, 1, PixelFormat::RGB8, false},
};

struct SharedCase {
    Encoder encoder;
    Shape shape;
};

void PrintTo(const SharedCase& c, std::ostream* out) {
    *out << c.encoder.name << "_" << c.shape.name;
}

std::vector<SharedCase> sharedCases() {
    std::vector<SharedCase> cases;
    for (const Encoder& e : kEncoders) {
        for (const Shape& s : kShapes) {
            if (s.width <= e.maxSide) {
                cases.push_back({e, s});
            }
        }
    }
    return cases;
}

// The smooth pattern with rows of noise, so that compressed strips differ in length.
Image content(const Shape& s) {
    Image image = test::makePattern(s.width, s.height, s.format, s.bottomUp);
    std::mt19937 random(11);
    for (int y = 0; y < image.height; y += 3) {
        std::uint8_t* row = image.row(y);
        for (std::size_t i = 0;
             i < static_cast<std::size_t>(s.width) * static_cast<std::size_t>(image.channels());
             ++i) {
            row[i] = static_cast<std::uint8_t>(random());
        }
    }
    return image;
}

class SharedEncode : public ::testing::TestWithParam<SharedCase> {};

TEST_P(SharedEncode, HelpersWriteTheSameBytesAsOneThread) {
    const SharedCase& c = GetParam();
    const Image image = content(c.shape);
    test::TempDir dir;
    EncodeOptions options;
    options.dither = c.encoder.dither;
    const auto alone = dir.file("alone");
    ASSERT_TRUE(c.encoder.encode(image, options, alone.string(), RunContext::inlineOnly()));

    const auto helped = dir.file("helped");
    {
        test::SchedulerWithHelpers helpers(6);
        RunContext sharing(helpers.get());
        ASSERT_TRUE(c.encoder.encode(image, options, helped.string(), sharing));
    }
    const std::vector<std::uint8_t> bytes = test::readFile(helped);
    EXPECT_TRUE(bytes == test::readFile(alone));
    const auto back = c.encoder.decode(MemoryFile(bytes), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(back) << message(back.error());
    const auto expected =
        c.encoder.flattensAlpha ? test::flattenOnWhite(test::toRgba(image)) : test::toRgba(image);
    const auto actual = test::toRgba(back.value());
    if (c.encoder.lossless) {
        EXPECT_TRUE(actual == expected) << test::firstDifference(actual, expected);
    } else {
        EXPECT_GT(test::psnr(actual, test::thresholdAlpha(expected)), 20.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Encoders, SharedEncode, ::testing::ValuesIn(sharedCases()),
                         [](const auto& info) {
                             return std::string(info.param.encoder.name) + "_" +
                                    info.param.shape.name;
                         });

}  // namespace
}  // namespace convertimg
