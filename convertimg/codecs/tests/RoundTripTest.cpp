// Each writer's file read back by our own reader gives the pixels written:
// alpha kept by TGA, flattened onto white by BMP and PCX; every source layout.
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

using test::Rgba;

struct Writer {
    const char* name;
    EncodeFn encode;
    DecodeFn decode;
    bool keepsAlpha;
};

void PrintTo(const Writer& c, std::ostream* out) {
    *out << c.name;
}

const Writer kWriters[] = {
    {"bmp", &encodeBmp, &decodeBmp, false},
    {"pcx", &encodePcx, &decodePcx, false},
    {"tga", &encodeTga, &decodeTga, true},
    {"tgaRle", &encodeTgaRle, &decodeTga, true},
};

struct Layout {
    const char* name;
    PixelFormat format;
    bool bottomUp;
};

void PrintTo(const Layout& c, std::ostream* out) {
    *out << c.name;
}

const Layout kLayouts[] = {
    {"rgb", PixelFormat::RGB8, false},
    {"bgr", PixelFormat::BGR8, false},
    {"bgr_bottom_up", PixelFormat::BGR8, true},
    {"rgba", PixelFormat::RGBA8, false},
    {"bgra_bottom_up", PixelFormat::BGRA8, true},
    {"gray", PixelFormat::Gray8, false},
    {"gray_alpha", PixelFormat::GrayAlpha8, false},
};

// 301 wide (odd, so PCX pads its lines), rows made for run-length coders: one
// long run (over 128 and 63), alternating pixels, pairs, noise; alpha varies.
// They repeat down an image larger than the readers' buffer.
constexpr int kWidth = 301;
constexpr int kHeight = 5 * 80;

std::vector<Rgba> sourcePixels(bool gray) {
    std::vector<Rgba> px;
    unsigned seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            std::uint8_t r = 0, g = 0, b = 0;
            switch (y % 5) {
                case 0:
                    r = 200, g = 0xC5, b = 0xFF;
                    break;  // bytes a PCX run must escape
                case 1:
                    r = g = b = (x & 1) ? 255 : 0;
                    break;
                case 2:
                    r = static_cast<std::uint8_t>(x / 2), g = 7,
                    b = static_cast<std::uint8_t>(255 - x / 2);
                    break;
                default:
                    r = static_cast<std::uint8_t>(seed >> 8),
                    g = static_cast<std::uint8_t>(seed >> 16),
                    b = static_cast<std::uint8_t>(seed >> 24);
            }
            if (gray) {
                g = b = r;
            }
            const auto a = static_cast<std::uint8_t>(y % 5 == 4 ? (x * 37) % 256
                                                                : (y % 5 == 0 ? 255 : 128 + y % 5));
            px.push_back({r, g, b, a});
        }
    }
    return px;
}

std::uint8_t overWhite(std::uint8_t c, std::uint8_t a) {
    return static_cast<std::uint8_t>(std::lround((c * a + 255.0 * (255 - a)) / 255.0));
}

class RoundTrip : public ::testing::TestWithParam<std::tuple<Writer, Layout>> {};

TEST_P(RoundTrip, ReadsBackWhatWasWritten) {
    const auto& [writer, layout] = GetParam();
    const bool gray =
        layout.format == PixelFormat::Gray8 || layout.format == PixelFormat::GrayAlpha8;
    std::vector<Rgba> source = sourcePixels(gray);
    if (!hasAlpha(layout.format)) {
        for (Rgba& c : source) {
            c.a = 255;
        }
    }
    const Image image = test::makeImage(kWidth, kHeight, layout.format, source, layout.bottomUp);

    const std::string path = test::scratchPath(writer.name);
    const Status written = writer.encode(image, EncodeOptions{}, path, RunContext::inlineOnly());
    ASSERT_TRUE(written.ok()) << message(written.error());
    const std::vector<std::uint8_t> file = test::readFile(path);
    std::remove(path.c_str());

    auto decoded = writer.decode(MemoryFile(file), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(decoded.ok()) << message(decoded.error());
    ASSERT_EQ(decoded.value().width, kWidth);
    ASSERT_EQ(decoded.value().height, kHeight);
    EXPECT_EQ(hasAlpha(decoded.value().format), writer.keepsAlpha && hasAlpha(layout.format));

    std::vector<Rgba> expected;
    for (Rgba c : source) {
        if (!writer.keepsAlpha) {
            c = {overWhite(c.r, c.a), overWhite(c.g, c.a), overWhite(c.b, c.a), 255};
        }
        expected.push_back(c);
    }
    const std::vector<Rgba> actual = test::pixelsOf(decoded.value());
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_EQ(actual[i], expected[i]) << "pixel " << i % kWidth << "," << i / kWidth;
    }
}

INSTANTIATE_TEST_SUITE_P(All, RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kWriters),
                                            ::testing::ValuesIn(kLayouts)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST(RunLengthWriters, CompressAFlatImageWithRuns) {
    // A flat 1000 x 10 image: TGA packets of 128 pixels, PCX runs of 63 bytes.
    const Image flat =
        test::makeImage(1000, 10, PixelFormat::RGB8, std::vector<Rgba>(10000, Rgba{1, 2, 3}));
    struct Case {
        EncodeFn encode;
        std::size_t atMost;
    };
    for (const Case& c :
         {Case{&encodeTgaRle, 18 + 10 * 8 * 4 + 26}, Case{&encodePcx, 128 + 10 * 3 * 16 * 2}}) {
        const std::string path = test::scratchPath("flat");
        ASSERT_TRUE(c.encode(flat, EncodeOptions{}, path, RunContext::inlineOnly()).ok());
        EXPECT_LE(test::readFile(path).size(), c.atMost);
        std::remove(path.c_str());
    }
}

// Rows whose packets may not fit the file writer's buffer (noise packs to
// more bytes than it has pixels) still come back exactly, for every writer.
TEST(Writers, RowsWiderThanTheWriteBufferReadBack) {
    constexpr int kWide = 20000;
    std::vector<Rgba> noise;
    unsigned seed = 99;
    for (int i = 0; i < kWide * 2; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise.push_back(
            {static_cast<std::uint8_t>(seed >> 8), static_cast<std::uint8_t>(seed >> 16),
             static_cast<std::uint8_t>(seed >> 24), static_cast<std::uint8_t>(i % 7 ? 255 : 40)});
    }
    const Image image = test::makeImage(kWide, 2, PixelFormat::RGBA8, noise);
    for (const Writer& writer : kWriters) {
        const std::string path = test::scratchPath(writer.name);
        ASSERT_TRUE(writer.encode(image, EncodeOptions{}, path, RunContext::inlineOnly()).ok())
            << writer.name;
        const std::vector<std::uint8_t> file = test::readFile(path);
        std::remove(path.c_str());
        auto decoded = writer.decode(MemoryFile(file), DecodeLimits{}, RunContext::inlineOnly());
        ASSERT_TRUE(decoded.ok()) << writer.name << ": " << message(decoded.error());
        const std::vector<Rgba> actual = test::pixelsOf(decoded.value());
        ASSERT_EQ(actual.size(), noise.size());
        for (std::size_t i = 0; i < noise.size(); ++i) {
            Rgba c = noise[i];
            if (!writer.keepsAlpha) {
                c = {overWhite(c.r, c.a), overWhite(c.g, c.a), overWhite(c.b, c.a), 255};
            }
            ASSERT_EQ(actual[i], c) << writer.name << " pixel " << i;
        }
    }
}

TEST(Writers, ReportAFolderThatCannotBeWritten) {
    const Image image =
        test::makeImage(2, 2, PixelFormat::RGB8, std::vector<Rgba>(4, Rgba{1, 2, 3}));
    for (EncodeFn encode : {&encodeBmp, &encodePcx, &encodeTga, &encodeTgaRle}) {
        const Status status =
            encode(image, EncodeOptions{}, "/nonexistent-folder/x.out", RunContext::inlineOnly());
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code, ErrorCode::WriteFailed);
    }
}

TEST(Writers, RefuseSizesTheirHeadersCannotHold) {
    Image wide;
    wide.width = 70000;
    wide.height = 1;
    wide.format = PixelFormat::Gray8;
    wide.stride = 70000;
    wide.pixels.assign(70000, 0);
    for (EncodeFn encode : {&encodePcx, &encodeTga, &encodeTgaRle}) {
        const std::string path = test::scratchPath("wide");
        const Status status = encode(wide, EncodeOptions{}, path, RunContext::inlineOnly());
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code, ErrorCode::TooLarge);
        std::remove(path.c_str());
    }
}

}  // namespace
}  // namespace convertimg
