// Encoders that hand pieces of an image (strips, bands of rows) to the run's
// free workers write the same bytes as on one thread, lossless ones keep every
// pixel and the others stay close: images of one strip or less, of a few
// strips, of many, with odd widths, one row, every pixel layout. The writers
// that encode band by band write the bytes they always wrote.
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <libdeflate.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/testsupport/Cases.h"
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
    {"tga", encodeTga, decodeTga, false, true, 65535},
    {"tgaRle", encodeTgaRle, decodeTga, false, true, 65535},
    {"pcx", encodePcx, decodePcx, false, true, 65534, true},
    {"bmp", encodeBmp, decodeBmp, false, true, 1 << 30, true},
    // Photographic content: a palette from the quantizer, bands of rows
    // mapped by every worker, dithered ones after a lead-in of their own.
    {"gif", encodeGif, decodeGif, false, false, 65535},
    {"gif_dither", encodeGif, decodeGif, true, false, 65535},
};

// TIFF strips hold about 64 KiB.
const test::Shape kShapes[] = {
    {"one_pixel", 1, 1, PixelFormat::RGB8},
    {"one_strip_gray", 200, 100, PixelFormat::Gray8},
    {"seven_strips", 1000, 140, PixelFormat::RGB8},
    {"many_strips_bgr_bottom_up", 1001, 1203, PixelFormat::BGR8, true},
    {"many_strips_rgba_odd_width", 777, 913, PixelFormat::BGRA8},
    {"gray_alpha", 613, 711, PixelFormat::GrayAlpha8},
    {"one_row", 300'001, 1, PixelFormat::RGB8},
};

// Size and CRC-32 of the files BMP, PCX and TGA wrote when each cut and
// encoded its bands on its own: one band encoder now does it for all three.
struct Pinned {
    const char* encoder;
    const char* shape;
    std::size_t size;
    std::uint32_t crc;
};

const Pinned kPinned[] = {
    {"tga", "one_pixel", 47, 0xF8C27E09},
    {"tga", "one_strip_gray", 60044, 0x3393602A},
    {"tga", "seven_strips", 420044, 0xB6D7A696},
    {"tga", "many_strips_bgr_bottom_up", 3612653, 0x899E6E3D},
    {"tga", "many_strips_rgba_odd_width", 2837648, 0x60654806},
    {"tga", "gray_alpha", 1743416, 0xF379370E},
    {"tgaRle", "one_pixel", 48, 0x0D3520D4},
    {"tgaRle", "one_strip_gray", 59481, 0x1CC5C31A},
    {"tgaRle", "seven_strips", 244182, 0x12DD1EE2},
    {"tgaRle", "many_strips_bgr_bottom_up", 1961764, 0xDA303D1D},
    {"tgaRle", "many_strips_rgba_odd_width", 1657912, 0x8C3657E0},
    {"tgaRle", "gray_alpha", 1035571, 0xCC878964},
    {"pcx", "one_pixel", 134, 0x20ED4AA7},
    {"pcx", "one_strip_gray", 70520, 0x263FFF18},
    {"pcx", "seven_strips", 233978, 0xD4B02BAE},
    {"pcx", "many_strips_bgr_bottom_up", 1927105, 0x03F273E6},
    {"pcx", "many_strips_rgba_odd_width", 1298334, 0x2476E832},
    {"pcx", "gray_alpha", 964874, 0x167BFFB1},
    {"bmp", "one_pixel", 58, 0xE8726906},
    {"bmp", "one_strip_gray", 60054, 0xE8C0A88B},
    {"bmp", "seven_strips", 420054, 0xF8B0C535},
    {"bmp", "many_strips_bgr_bottom_up", 3613866, 0xBDBB8405},
    {"bmp", "many_strips_rgba_odd_width", 2129170, 0x9302BCC8},
    {"bmp", "gray_alpha", 1308294, 0x0C3A8C73},
    {"bmp", "one_row", 900058, 0x1F5E3459},
};

// Size and CRC-32 as one text, so that a difference shows both.
std::string digest(std::size_t size, std::uint32_t crc) {
    char text[32];
    std::snprintf(text, sizeof text, "%zu, 0x%08X", size, static_cast<unsigned>(crc));
    return text;
}

const Pinned* pinnedFor(const Encoder& e, const test::Shape& s) {
    for (const Pinned& p : kPinned) {
        if (std::string_view(p.encoder) == e.name && std::string_view(p.shape) == s.name) {
            return &p;
        }
    }
    return nullptr;
}

using SharedCase = test::Crossed<Encoder, test::Shape>;

std::vector<SharedCase> sharedCases() {
    return test::crossProduct(kEncoders, kShapes, [](const Encoder& e, const test::Shape& s) {
        return s.width <= e.maxSide;
    });
}

// The smooth pattern with rows of noise, so that compressed strips differ in length.
Image content(const test::Shape& s) {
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
    const auto& [encoder, shape] = GetParam();
    const Image image = content(shape);
    test::TempDir dir;
    EncodeOptions options;
    options.dither = encoder.dither;
    const auto alone = dir.file("alone");
    ASSERT_TRUE(encoder.encode(image, options, alone.string(), RunContext::inlineOnly()));

    const auto helped = dir.file("helped");
    {
        test::SchedulerWithHelpers helpers(6);
        RunContext sharing(helpers.get());
        ASSERT_TRUE(encoder.encode(image, options, helped.string(), sharing));
    }
    const std::vector<std::uint8_t> bytes = test::readFile(helped);
    EXPECT_TRUE(bytes == test::readFile(alone));
    const std::string written =
        digest(bytes.size(), libdeflate_crc32(0, bytes.data(), bytes.size()));
    if (const Pinned* pinned = pinnedFor(encoder, shape)) {
        EXPECT_EQ(written, digest(pinned->size, pinned->crc));
    }
    const auto back = encoder.decode(MemoryFile(bytes), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(back) << message(back.error());
    const auto expected =
        encoder.flattensAlpha ? test::flattenOnWhite(test::toRgba(image)) : test::toRgba(image);
    const auto actual = test::toRgba(back.value());
    if (encoder.lossless) {
        EXPECT_TRUE(actual == expected) << test::firstDifference(actual, expected);
    } else {
        EXPECT_GT(test::psnr(actual, test::thresholdAlpha(expected)), 20.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Encoders, SharedEncode, ::testing::ValuesIn(sharedCases()),
                         test::CaseName{});

}  // namespace
}  // namespace convertimg
