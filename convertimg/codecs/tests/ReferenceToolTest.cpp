// Against independent implementations: files made by ImageMagick (BMP, PCX)
// and GraphicsMagick (TGA) decode to
// the picture they were made from, and our files decode in GraphicsMagick to
// the pixels we wrote, with the compression their headers claim.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

using test::Rgba;

// The 8 x 6 picture the ImageMagick fixtures were converted from.
std::vector<Rgba> referencePicture() {
    const Rgba colours[] = {{255, 0, 0}, {0, 128, 255}, {255, 255, 255}, {16, 32, 48}};
    std::vector<Rgba> px;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Pixels come in pairs, and each row starts one colour later: row 0 uses colours 0 0 1
            // 1 2 2 3 3, row 1 uses 1 1 2 2 3 3 0 0. A flipped or mirrored decode therefore gives
            // a different picture.
            px.push_back(colours[(x / 2 + y) % 4]);
        }
    }
    return px;
}

struct Fixture {
    const char* name;
    DecodeFn decode;
};

// GoogleTest finds this overload by argument type and shows the name in failures instead of the
// raw bytes of the struct.
void PrintTo(const Fixture& c, std::ostream* out) {
    *out << c.name;
}

// All of these must decode to the same picture, whether the file is run-length coded,
// colour-mapped or true colour.
const Fixture kFixtures[] = {
    {"im-rle8.bmp", &decodeBmp},
    {"im-8bit.pcx", &decodePcx},
    {"gm-truecolor.tga", &decodeTga},
    {"gm-mapped.tga", &decodeTga},
};

class MadeElsewhere : public ::testing::TestWithParam<Fixture> {};

TEST_P(MadeElsewhere, DecodesToThePicture) {
    auto image = GetParam().decode(MemoryFile(test::readFile(test::testdata(GetParam().name))),
                                   DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(image.ok()) << message(image.error());
    EXPECT_EQ(test::pixelsOf(image.value()), referencePicture());
}

// GoogleTest allows only letters, digits and underscores in test names, so "im-rle8.bmp" becomes
// "im_rle8_bmp".
INSTANTIATE_TEST_SUITE_P(Magick, MadeElsewhere, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == '-' || c == '.') {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// Kept apart from the fixtures above because a gray file cannot match the coloured picture. It
// checks that gray stays one channel instead of being expanded to RGB, and that the size is right.
TEST(MadeElsewhere, GrayTga) {
    auto image = decodeTga(MemoryFile(test::readFile(test::testdata("gm-gray.tga"))),
                           DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(image.ok()) << message(image.error());
    EXPECT_EQ(image.value().format, PixelFormat::Gray8);
    EXPECT_EQ(image.value().width, 8);
    EXPECT_EQ(image.value().height, 6);
}

// The shell's "command -v" exits with 0 when it finds the tool; its output is thrown away. The
// name goes into the command unquoted, so pass plain tool names only.
bool haveTool(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct Written {
    const char* name;
    EncodeFn encode;
    const char* extension;
    // Decides both the source layout, RGBA or RGB, and whether alpha is compared afterwards.
    bool alpha;
};

void PrintTo(const Written& c, std::ostream* out) {
    *out << c.name;
}

// The two TGA writers share an extension, so the name keeps their files apart.
const Written kWritten[] = {
    {"bmp", &encodeBmp, ".bmp", false},
    {"pcx", &encodePcx, ".pcx", false},
    {"tga", &encodeTga, ".tga", true},
    {"tgaRle", &encodeTgaRle, ".tga", true},
};

class ReadElsewhere : public ::testing::TestWithParam<Written> {};

TEST_P(ReadElsewhere, GraphicsMagickSeesOurPixels) {
    if (!haveTool("gm")) {
        GTEST_SKIP() << "GraphicsMagick is not installed";
    }
    const Written& w = GetParam();
    std::vector<Rgba> px;
    // In these 21 pixels red changes at each step (0 to 240), while green holds one value for ten
    // pixels and another for the rest. Run-length writers thus meet changing and repeating bytes,
    // and a swap of channels shows. Alpha runs from 100 to 120.
    for (int i = 0; i < 7 * 3; ++i) {
        px.push_back({static_cast<std::uint8_t>(i * 12),
                      static_cast<std::uint8_t>(i < 10 ? 9 : 200),
                      static_cast<std::uint8_t>(255 - i),
                      static_cast<std::uint8_t>(w.alpha ? 100 + i : 255)});
    }
    const Image image = test::makeImage(7, 3, w.alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8, px);
    test::TempDir dir;
    const std::string path = dir.file(std::string(w.name) + w.extension).string();
    const std::string raw = dir.file(std::string(w.name) + ".rgba").string();
    ASSERT_TRUE(w.encode(image, EncodeOptions{}, path, RunContext::inlineOnly()).ok());
    // The rgba: output is raw, four bytes per pixel without a header, so its size alone tells the
    // number of pixels.
    ASSERT_EQ(std::system(("gm convert '" + path + "' -depth 8 'rgba:" + raw + "'").c_str()), 0);
    const std::vector<std::uint8_t> bytes = test::readFile(raw);
    std::vector<Rgba> seen;
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        // GraphicsMagick's RGBA output holds opacity (255 = transparent) for TGA.
        seen.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
    }
    // Has to hold before the loop below, which indexes both lists with the same counter.
    ASSERT_EQ(seen.size(), px.size());
    for (std::size_t i = 0; i < px.size(); ++i) {
        EXPECT_EQ(seen[i].r, px[i].r) << i;
        EXPECT_EQ(seen[i].g, px[i].g) << i;
        EXPECT_EQ(seen[i].b, px[i].b) << i;
        if (w.alpha) {
            // Either sense of the fourth byte is accepted: an alpha of 100 may come back as 100 or
            // as 155.
            EXPECT_TRUE(seen[i].a == px[i].a || seen[i].a == 255 - px[i].a) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(GraphicsMagick, ReadElsewhere, ::testing::ValuesIn(kWritten),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadElsewhere, HeadersClaimTheirCompression) {
    // One flat colour, which any run-length coder can shorten.
    const Image image =
        test::makeImage(4, 4, PixelFormat::RGB8, std::vector<Rgba>(16, Rgba{9, 9, 9}));
    test::TempDir dir;
    const std::string tga = dir.file("rle.tga").string();
    const std::string pcx = dir.file("rle.pcx").string();
    ASSERT_TRUE(encodeTgaRle(image, EncodeOptions{}, tga, RunContext::inlineOnly()).ok());
    ASSERT_TRUE(encodePcx(image, EncodeOptions{}, pcx, RunContext::inlineOnly()).ok());
    const auto tgaBytes = test::readFile(tga);
    const auto pcxBytes = test::readFile(pcx);
    // at() throws on a file that is too short, which fails the test instead of reading past the
    // end.
    EXPECT_EQ(tgaBytes.at(2), 10);  // run-length true colour
    EXPECT_EQ(pcxBytes.at(1), 5);   // version
    EXPECT_EQ(pcxBytes.at(2), 1);   // run-length encoding
    EXPECT_EQ(pcxBytes.at(65), 3);  // planes
    // Needs ImageMagick, so this second opinion is skipped without it; the header bytes above are
    // checked regardless.
    if (haveTool("identify")) {
        const std::string out = dir.file("identify.txt").string();
        ASSERT_EQ(std::system(("identify -format '%C' '" + tga + "' > '" + out + "'").c_str()), 0);
        const auto text = test::readFile(out);
        // The format string adds no newline, so the whole output must equal the name.
        EXPECT_EQ(std::string(text.begin(), text.end()), "RLE");
    }
}

}  // namespace
}  // namespace convertimg
