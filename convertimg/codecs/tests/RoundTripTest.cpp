// Each lossless writer's file read back by the reader the registry picks gives
// the pixels written: alpha kept where the format holds it, else flattened onto
// white; every source layout.
#include <cmath>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/testsupport/Cases.h"
#include "convertimg/testsupport/Formats.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

using test::Rgba;

// 301 wide (odd, so PCX pads its lines), rows made for run-length coders: one
// long run (over 128 and 63), alternating pixels, pairs, noise; alpha varies.
// They repeat down an image larger than the readers' buffer.
constexpr int kWidth = 301;
// A whole number of groups of the five row kinds that y % 5 selects.
constexpr int kHeight = 5 * 80;

// The noise comes from a fixed seed, so every run and both calls for gray and colour see the same
// sequence. The unsigned arithmetic wraps by definition.
std::vector<Rgba> sourcePixels(bool gray) {
    std::vector<Rgba> px;
    unsigned seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            std::uint8_t r = 0, g = 0, b = 0;
            switch (y % 5) {
                case 0:
                    // All three bytes have their top two bits set, which in PCX marks a run count,
                    // so such a byte needs a count before it even when it stands alone.
                    r = 200, g = 0xC5, b = 0xFF;
                    break;  // bytes a PCX run must escape
                case 1:
                    // No two neighbours are equal, the worst case for run-length coders.
                    r = g = b = (x & 1) ? 255 : 0;
                    break;
                case 2:
                    // x / 2 makes runs of exactly two pixels, the shortest that can be packed.
                    r = static_cast<std::uint8_t>(x / 2), g = 7,
                    b = static_cast<std::uint8_t>(255 - x / 2);
                    break;
                default:
                    r = static_cast<std::uint8_t>(seed >> 8),
                    g = static_cast<std::uint8_t>(seed >> 16),
                    b = static_cast<std::uint8_t>(seed >> 24);
            }
            // Equal channels let the gray layouts store the pixel in one byte and still match
            // exactly.
            if (gray) {
                g = b = r;
            }
            // Row kind 0 is opaque, kinds 1 to 3 have the constant alphas 129, 130 and 131, and
            // kind 4 changes at each pixel, starting with a fully transparent one.
            const auto a = static_cast<std::uint8_t>(y % 5 == 4 ? (x * 37) % 256
                                                                : (y % 5 == 0 ? 255 : 128 + y % 5));
            px.push_back({r, g, b, a});
        }
    }
    return px;
}

// Rounds to the nearest value: 200 with alpha 128 gives (25,600 + 32,385) / 255 = 227.4, so 227.
// Alpha 255 returns the colour unchanged and alpha 0 gives white. An exact half cannot occur,
// because a whole number is divided by the odd 255.
std::uint8_t overWhite(std::uint8_t c, std::uint8_t a) {
    return static_cast<std::uint8_t>(std::lround((c * a + 255.0 * (255 - a)) / 255.0));
}

// Every pixel must come back: the lossless writers of the registry (JPEG's
// and GIF's fidelity are the format matrix's).
std::vector<test::Writer> losslessWriters() {
    // Selected by their facts, so a new writer marked Exact is tested without changing this file.
    return test::writersWhere(
        [](const test::WriterFacts& f) { return f.fidelity == test::Fidelity::Exact; });
}

// The layouts ending in true store the same picture with its last row first, and the file read
// back must still be the right way up.
const test::Shape kLayouts[] = {
    {"rgb", kWidth, kHeight, PixelFormat::RGB8},
    {"bgr", kWidth, kHeight, PixelFormat::BGR8},
    {"bgr_bottom_up", kWidth, kHeight, PixelFormat::BGR8, true},
    {"rgba", kWidth, kHeight, PixelFormat::RGBA8},
    {"bgra_bottom_up", kWidth, kHeight, PixelFormat::BGRA8, true},
    {"gray", kWidth, kHeight, PixelFormat::Gray8},
    {"gray_alpha", kWidth, kHeight, PixelFormat::GrayAlpha8},
};

using WriterAndLayout = test::Crossed<test::Writer, test::Shape>;

class RoundTrip : public ::testing::TestWithParam<WriterAndLayout> {};

TEST_P(RoundTrip, ReadsBackWhatWasWritten) {
    const auto& [writer, layout] = GetParam();
    // A writer without facts fails here with its name instead of crashing on the next line.
    ASSERT_NE(writer.facts, nullptr) << "no facts for " << writer.name;
    const bool keepsAlpha = writer.facts->keepsAlpha;
    const bool gray =
        layout.format == PixelFormat::Gray8 || layout.format == PixelFormat::GrayAlpha8;
    std::vector<Rgba> source = sourcePixels(gray);
    // These layouts cannot store the varying alpha, so the source is made opaque before it serves
    // as the expected result.
    if (!hasAlpha(layout.format)) {
        for (Rgba& c : source) {
            c.a = 255;
        }
    }
    const Image image = test::makeImage(kWidth, kHeight, layout.format, source, layout.bottomUp);

    auto decoded = test::writtenAndRead(writer, image);
    ASSERT_TRUE(decoded.ok()) << message(decoded.error());
    ASSERT_EQ(decoded.value().width, kWidth);
    ASSERT_EQ(decoded.value().height, kHeight);
    // Alpha is expected back only if both the layout and the format have it; an opaque source must
    // not gain a channel.
    EXPECT_EQ(hasAlpha(decoded.value().format), keepsAlpha && hasAlpha(layout.format));

    std::vector<Rgba> expected;
    for (Rgba c : source) {
        if (!keepsAlpha) {
            // For opaque pixels this changes nothing, so layouts without alpha need no case of
            // their own.
            c = {overWhite(c.r, c.a), overWhite(c.g, c.a), overWhite(c.b, c.a), 255};
        }
        expected.push_back(c);
    }
    const std::vector<Rgba> actual = test::pixelsOf(decoded.value());
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // Stops at the first wrong pixel, since one shift would otherwise report thousands. The
        // position is given as column and row: index 305 is "4,1".
        ASSERT_EQ(actual[i], expected[i]) << "pixel " << i % kWidth << "," << i / kWidth;
    }
}

INSTANTIATE_TEST_SUITE_P(All, RoundTrip,
                         ::testing::ValuesIn(test::crossProduct(losslessWriters(), kLayouts)),
                         test::CaseName{});

TEST(RunLengthWriters, CompressAFlatImageWithRuns) {
    // A flat 1000 x 10 image: TGA packets of 128 pixels, PCX runs of 63 bytes.
    const Image flat =
        test::makeImage(1000, 10, PixelFormat::RGB8, std::vector<Rgba>(10000, Rgba{1, 2, 3}));
    struct Case {
        EncodeFn encode;
        std::size_t atMost;
    };
    test::TempDir dir;
    // A TGA row needs 8 packets of 4 bytes, so 18 + 320 + 26 = 364 bytes with header and footer. A
    // PCX row needs 16 runs of 2 bytes in each of 3 planes, so 128 + 960 = 1088. Uncompressed, the
    // pixels alone take 30,000.
    for (const Case& c :
         {Case{&encodeTgaRle, 18 + 10 * 8 * 4 + 26}, Case{&encodePcx, 128 + 10 * 3 * 16 * 2}}) {
        const std::string path = dir.file("flat").string();
        ASSERT_TRUE(c.encode(flat, EncodeOptions{}, path, RunContext::inlineOnly()).ok());
        EXPECT_LE(test::readFile(path).size(), c.atMost);
    }
}

// Rows whose packets may not fit the file writer's buffer (noise packs to
// more bytes than it has pixels) still come back exactly, for every lossless writer.
TEST(Writers, RowsWiderThanTheWriteBufferReadBack) {
    constexpr int kWide = 20000;
    std::vector<Rgba> noise;
    unsigned seed = 99;
    for (int i = 0; i < kWide * 2; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Every seventh pixel has alpha 40, so writers that flatten have work to do among the
        // opaque ones.
        noise.push_back(
            {static_cast<std::uint8_t>(seed >> 8), static_cast<std::uint8_t>(seed >> 16),
             static_cast<std::uint8_t>(seed >> 24), static_cast<std::uint8_t>(i % 7 ? 255 : 40)});
    }
    const Image image = test::makeImage(kWide, 2, PixelFormat::RGBA8, noise);
    for (const test::Writer& writer : losslessWriters()) {
        ASSERT_NE(writer.facts, nullptr) << "no facts for " << writer.name;
        auto decoded = test::writtenAndRead(writer, image);
        ASSERT_TRUE(decoded.ok()) << writer.name << ": " << message(decoded.error());
        const std::vector<Rgba> actual = test::pixelsOf(decoded.value());
        ASSERT_EQ(actual.size(), noise.size());
        for (std::size_t i = 0; i < noise.size(); ++i) {
            Rgba c = noise[i];
            if (!writer.facts->keepsAlpha) {
                c = {overWhite(c.r, c.a), overWhite(c.g, c.a), overWhite(c.b, c.a), 255};
            }
            ASSERT_EQ(actual[i], c) << writer.name << " pixel " << i;
        }
    }
}

TEST(Writers, ReportAFolderThatCannotBeWritten) {
    const Image image =
        test::makeImage(2, 2, PixelFormat::RGB8, std::vector<Rgba>(4, Rgba{1, 2, 3}));
    // Includes the lossy writers. The picture itself is valid, so the path is the only reason to
    // fail.
    for (const test::Writer& writer : test::writers()) {
        const Status status = writer.encode(image, EncodeOptions{}, "/nonexistent-folder/x.out",
                                            RunContext::inlineOnly());
        ASSERT_FALSE(status.ok()) << writer.name;
        EXPECT_EQ(status.error().code, ErrorCode::WriteFailed) << writer.name;
    }
}

// 70000 pixels wide: beyond every header of 16-bit sides.
TEST(Writers, RefuseSizesTheirHeadersCannotHold) {
    Image wide;
    wide.width = 70000;
    wide.height = 1;
    wide.format = PixelFormat::Gray8;
    // One byte per gray pixel without padding, so stride equals width and the single row fills the
    // buffer exactly.
    wide.stride = 70000;
    wide.pixels.assign(70000, 0);
    test::TempDir dir;
    // Takes the writers with a stated limit below this width; a maxWidth of 0 is left out. Cut to
    // 16 bits, 70000 would become 4464, a readable file of the wrong size, so the writer has to
    // refuse.
    for (const test::Writer& writer : test::writersWhere(
             [](const test::WriterFacts& f) { return f.maxWidth > 0 && f.maxWidth < 70000; })) {
        ASSERT_NE(writer.facts, nullptr) << "no facts for " << writer.name;
        const Status status = writer.encode(wide, EncodeOptions{}, dir.file("wide").string(),
                                            RunContext::inlineOnly());
        ASSERT_FALSE(status.ok()) << writer.name;
        EXPECT_EQ(status.error().code, ErrorCode::TooLarge) << writer.name;
    }
}

}  // namespace
}  // namespace convertimg
