// Every read variant, from files written byte by byte: a 3 x 2 image whose top
// row is red, green, blue and bottom row white, black, gray (1-bit variants
// use black and white instead).
#include <functional>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/testsupport/CraftedFiles.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

using test::Bytes;
using test::Rgba;

constexpr Rgba R{255, 0, 0}, G{0, 255, 0}, B{0, 0, 255}, W{255, 255, 255}, K{0, 0, 0},
    M{128, 128, 128};
const std::vector<Rgba> kSix{R, G, B, W, K, M};
const std::vector<Rgba> kMono{W, K, W, K, W, K};
// Palette order used by the indexed files: black, white, red, green, blue, gray.
const std::vector<Rgba> kPalette{K, W, R, G, B, M};

struct Variant {
    const char* name;
    DecodeFn decode;
    std::function<Bytes()> file;
    std::vector<Rgba> expected;
    const char* seed = nullptr;  // its copy under testdata/variants, the fuzzers' seed
};

void PrintTo(const Variant& c, std::ostream* out) {
    *out << c.name;
}

// 24-bit BGR rows in the given order, each padded to 12 bytes.
std::vector<std::uint8_t> bgrRows(bool bottomFirst) {
    const std::vector<std::uint8_t> top{0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> bottom{255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0};
    const auto& first = bottomFirst ? bottom : top;
    const auto& second = bottomFirst ? top : bottom;
    std::vector<std::uint8_t> out(first.size() + second.size());
    std::copy(second.begin(), second.end(), std::copy(first.begin(), first.end(), out.begin()));
    return out;
}

// TGA 32-bit pixel bytes (BGRA) in stored order for an origin.
std::vector<std::uint8_t> tgaPixels(int bytes, bool top, bool right) {
    std::vector<std::uint8_t> out;
    for (int sy = 0; sy < 2; ++sy) {
        const int y = top ? sy : 1 - sy;
        for (int sx = 0; sx < 3; ++sx) {
            const int x = right ? 2 - sx : sx;
            const Rgba& c = kSix[static_cast<std::size_t>(y) * 3 + static_cast<std::size_t>(x)];
            out.insert(out.end(), {c.b, c.g, c.r});
            if (bytes == 4) {
                out.push_back(static_cast<std::uint8_t>(100 + y * 3 + x));
            }
        }
    }
    return out;
}

std::vector<Rgba> withAlpha(std::vector<Rgba> pixels) {
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i].a = static_cast<std::uint8_t>(100 + i);
    }
    return pixels;
}

std::vector<std::uint8_t> tgaMap24() {
    std::vector<std::uint8_t> map;
    for (const Rgba& c : kPalette) {
        map.insert(map.end(), {c.b, c.g, c.r});
    }
    return map;
}

// Transparent, as a skipped pixel comes out.
constexpr Rgba T{0, 0, 0, 0};

// Bottom row W K M as three runs, end of line, then top row R G B as three
// literal pixels (nine bytes and one of padding), end of picture.
const std::vector<std::uint8_t> kRle24Data{1,   255, 255, 255, 1, 0, 0, 0, 1,   128,
                                           128, 128, 0,   0,   0, 3, 0, 0, 255, 0,
                                           255, 0,   255, 0,   0, 0, 0, 1};

// Gray W K M over K M W, alphas 10 to 60.
const std::vector<Rgba> kGrayAlpha{{255, 255, 255, 10}, {0, 0, 0, 20},       {128, 128, 128, 30},
                                   {0, 0, 0, 40},       {128, 128, 128, 50}, {255, 255, 255, 60}};

std::vector<std::uint8_t> grayAlphaPixels(bool topFirst) {
    std::vector<std::uint8_t> out;
    for (int sy = 0; sy < 2; ++sy) {
        const int y = topFirst ? sy : 1 - sy;
        for (int x = 0; x < 3; ++x) {
            const Rgba& c =
                kGrayAlpha[static_cast<std::size_t>(y) * 3 + static_cast<std::size_t>(x)];
            out.insert(out.end(), {c.r, c.a});
        }
    }
    return out;
}

std::vector<Rgba> opaque(std::vector<Rgba> pixels) {
    for (Rgba& c : pixels) {
        c.a = 255;
    }
    return pixels;
}

const std::vector<std::uint8_t> kGrayAlphaRle{0x81, 128, 200, 0x03, 0, 10, 255, 20, 0, 30, 128, 40};

// 5-5-5 words: red in bits 10-14. 128 gray is 16 per channel (16 << 3 | 16 >> 2 = 132).
constexpr Rgba M5{132, 132, 132};

const Variant kVariants[] = {
    // BMP
    {"bmp_1bit", &decodeBmp,
     [] {
         return test::bmpFile(40, 3, 2, 1, 0, {K, W}, {0b01000000, 0, 0, 0, 0b10100000, 0, 0, 0});
     },
     kMono},
    {"bmp_4bit", &decodeBmp,
     [] {
         return test::bmpFile(40, 3, 2, 4, 0, kPalette, {0x10, 0x50, 0, 0, 0x23, 0x40, 0, 0});
     },
     kSix},
    {"bmp_8bit", &decodeBmp,
     [] {
         return test::bmpFile(40, 3, 2, 8, 0, kPalette, {1, 0, 5, 0, 2, 3, 4, 0});
     },
     kSix},
    {"bmp_8bit_os2_core", &decodeBmp,
     [] {
         return test::bmpFile(12, 3, 2, 8, 0, kPalette, {1, 0, 5, 0, 2, 3, 4, 0});
     },
     kSix},
    {"bmp_rle8", &decodeBmp,
     [] {
         return test::bmpFile(40, 3, 2, 8, 1, kPalette,
                              {1, 1, 1, 0, 1, 5, 0, 0, 0, 3, 2, 3, 4, 0, 0, 1});
     },
     kSix},
    // Pixels a run-length picture skips are transparent: moved over by a delta,
    // after an early end of picture, after an early end of line.
    {"bmp_rle8_delta_leaves_pixels_transparent",
     &decodeBmp,
     [] {
         return test::bmpFile(40, 3, 2, 8, 1, kPalette,
                              {0, 2, 2, 0, 1, 5, 0, 0, 1, 2, 1, 3, 1, 4, 0, 1});
     },
     {R, G, B, T, T, M},
     "bmp-rle8-delta.bmp"},
    {"bmp_rle8_early_end_of_picture",
     &decodeBmp,
     [] {
         return test::bmpFile(40, 3, 2, 8, 1, kPalette, {0, 3, 1, 0, 5, 0, 0, 0, 1, 2, 0, 1});
     },
     {R, T, T, W, K, M},
     "bmp-rle8-early-end.bmp"},
    {"bmp_rle4_early_end_of_line",
     &decodeBmp,
     [] {
         return test::bmpFile(40, 3, 2, 4, 2, kPalette, {0, 0, 3, 0x23, 0, 1});
     },
     {R, G, R, T, T, T},
     "bmp-rle4-early-end-of-line.bmp"},
    // OS/2 run-length 24-bit: runs of a BGR pixel, literal pixels padded to 16 bits.
    {"bmp_rle24_os2_header", &decodeBmp,
     [] { return test::bmpFile(64, 3, 2, 24, 4, {}, kRle24Data); }, kSix, "bmp-rle24-os2.bmp"},
    {"bmp_rle24_os2_header_cut_to_40_bytes", &decodeBmp,
     [] { return test::bmpFile(40, 3, 2, 24, 4, {}, kRle24Data); }, kSix},
    {"bmp_rle24_delta_leaves_pixels_transparent",
     &decodeBmp,
     [] {
         return test::bmpFile(64, 3, 2, 24, 4, {},
                              {0, 2, 1, 1, 1, 255, 0, 0, 0, 1});  // to (1, 1), one blue
     },
     {T, B, T, T, T, T},
     "bmp-rle24-delta.bmp"},
    {"bmp_2bit",
     &decodeBmp,
     [] {
         // Indices top row 0 1 2, bottom row 3 0 1, bottom row stored first.
         return test::bmpFile(40, 3, 2, 2, 0, {R, G, B, W}, {0xC4, 0, 0, 0, 0x18, 0, 0, 0});
     },
     {R, G, B, W, R, G},
     "bmp-2bit.bmp"},
    {"bmp_rle4", &decodeBmp,
     [] {
         return test::bmpFile(40, 3, 2, 4, 2, kPalette,
                              {2, 0x10, 1, 0x55, 0, 0, 0, 3, 0x23, 0x40, 0, 1});
     },
     kSix},
    // Runs may end on the row's stored width (rounded up to four bytes), as
    // ImageMagick writes them; pixels in the padding are dropped, index 9 too.
    {"bmp_rle8_runs_into_row_padding", &decodeBmp,
     [] {
         return test::bmpFile(40, 3, 2, 8, 1, kPalette,
                              {1, 1, 1, 0, 2, 5, 0, 0, 0, 4, 2, 3, 4, 9, 0, 0, 0, 1});
     },
     kSix},
    {"bmp_rle4_literal_and_run_into_row_padding", &decodeBmp,
     [] {
         return test::bmpFile(
             40, 3, 2, 4, 2, kPalette,
             {0, 8, 0x10, 0x5F, 0xFF, 0xFF, 0, 0, 0, 3, 0x23, 0x40, 5, 0x99, 0, 1});
     },
     kSix},
    {"bmp_16bit_555",
     &decodeBmp,
     [] {
         return test::bmpFile(
             40, 3, 2, 16, 0, {},
             {0xFF, 0x7F, 0x00, 0x00, 0x10, 0x42, 0, 0, 0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0});
     },
     {R, G, B, W, K, M5}},
    {"bmp_16bit_565_bitfields",
     &decodeBmp,
     [] {
         return test::bmpFile(
             40, 3, 2, 16, 3, {},
             {0xFF, 0xFF, 0x00, 0x00, 0x10, 0x84, 0, 0, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0},
             {0xF800, 0x07E0, 0x001F});
     },
     {R, G, B, W, K, {132, 130, 132}}},  // six bits of green: 32 * 255 / 63
    {"bmp_24bit_bottom_up", &decodeBmp,
     [] { return test::bmpFile(40, 3, 2, 24, 0, {}, bgrRows(true)); }, kSix},
    {"bmp_24bit_top_down", &decodeBmp,
     [] { return test::bmpFile(40, 3, -2, 24, 0, {}, bgrRows(false)); }, kSix},
    {"bmp_24bit_v5_header", &decodeBmp,
     [] { return test::bmpFile(124, 3, 2, 24, 0, {}, bgrRows(true)); }, kSix},
    {"bmp_32bit_rgb_ignores_fourth_byte", &decodeBmp,
     [] {
         return test::bmpFile(40, 3, 2, 32, 0, {},
                              {255, 255, 255, 7, 0, 0,   0, 7, 128, 128, 128, 7,
                               0,   0,   255, 7, 0, 255, 0, 7, 255, 0,   0,   7});
     },
     kSix},
    // Without bit fields a v5 header's alpha mask is not read: the fourth byte is padding.
    {"bmp_32bit_v5_rgb_ignores_alpha_mask", &decodeBmp,
     [] {
         return test::bmpFile(124, 3, 2, 32, 0, {},
                              {255, 255, 255, 0, 0, 0,   0, 0, 128, 128, 128, 0,
                               0,   0,   255, 0, 0, 255, 0, 0, 255, 0,   0,   0},
                              {0xFF0000, 0xFF00, 0xFF, 0xFF000000});
     },
     kSix, "bmp-v5-rgb-alpha-mask.bmp"},
    {"bmp_32bit_v5_alpha_bit_fields", &decodeBmp,
     [] {
         return test::bmpFile(124, 3, -2, 32, 3, {},
                              {0,   0,   255, 100, 0, 255, 0, 101, 255, 0,   0,   102,
                               255, 255, 255, 103, 0, 0,   0, 104, 128, 128, 128, 105},
                              {0xFF0000, 0xFF00, 0xFF, 0xFF000000});
     },
     withAlpha(kSix), "bmp-v5-alpha-bit-fields.bmp"},
    {"bmp_32bit_v4_alpha_mask", &decodeBmp,
     [] {
         return test::bmpFile(108, 3, -2, 32, 3, {},
                              {0,   0,   255, 100, 0, 255, 0, 101, 255, 0,   0,   102,
                               255, 255, 255, 103, 0, 0,   0, 104, 128, 128, 128, 105},
                              {0xFF0000, 0xFF00, 0xFF, 0xFF000000});
     },
     withAlpha(kSix)},
    {"bmp_32bit_bitfields_after_info_header", &decodeBmp,
     [] {
         // Red in the low byte: R G B X.
         return test::bmpFile(40, 3, -2, 32, 3, {},
                              {255, 0,   0,   0, 0, 255, 0, 0, 0,   0,   255, 0,
                               255, 255, 255, 0, 0, 0,   0, 0, 128, 128, 128, 0},
                              {0xFF, 0xFF00, 0xFF0000});
     },
     kSix},
    // PCX
    {"pcx_1bit",
     &decodePcx,
     [] {
         return test::pcxFile(1, 1, 2, {R, G}, {0b10100000, 0, 0b01000000, 0});
     },
     {W, K, W, K, W, K}},
    {"pcx_2bit_cga",
     &decodePcx,
     [] {
         return test::pcxFile(2, 1, 2, {K, R, G, B}, {0b01101100, 0, 0b00000000, 0});
     },
     {R, G, B, K, K, K}},
    {"pcx_4bit_ega_planes", &decodePcx,
     [] {
         // Index bit p in plane p: top row 2 3 4, bottom row 1 0 5. Bytes of
         // 0xC0 and above are written as runs of one.
         return test::pcxFile(1, 4, 2, kPalette,
                              {0b01000000, 0, 0xC1, 0b11000000, 0, 0b00100000, 0, 0, 0, 0b10100000,
                               0, 0, 0, 0b00100000, 0, 0, 0});
     },
     kSix},
    {"pcx_4bit_packed", &decodePcx,
     [] {
         return test::pcxFile(4, 1, 2, kPalette, {0x23, 0x40, 0x10, 0x50});
     },
     kSix},
    {"pcx_8bit_vga_palette", &decodePcx,
     [] {
         return test::pcxFile(8, 1, 4, {}, {2, 3, 4, 0, 1, 0, 5, 0}, kPalette);
     },
     kSix},
    {"pcx_8bit_runs",
     &decodePcx,
     // A run of two reds then a literal byte above 0xBF written as a run of one.
     [] {
         return test::pcxFile(8, 1, 4, {}, {0xC2, 2, 0xC1, 0xC5, 0, 0xC3, 1, 0}, [] {
             std::vector<Rgba> vga(256, K);
             vga[2] = R;
             vga[0xC5] = G;
             vga[1] = W;
             return vga;
         }());
     },
     {R, R, G, W, W, W}},
    {"pcx_24bit_planes", &decodePcx,
     [] {
         return test::pcxFile(8, 3, 4, {},
                              {0xC1, 255, 0,    0,   0,    0,    0xC1, 255,
                               0,    0,   0,    0,   0xC1, 255,  0,  // top: R, G, B planes
                               0xC1, 255, 0,    128, 0,    0xC1, 255,  0,
                               128,  0,   0xC1, 255, 0,    128,  0});  // bottom
     },
     kSix},
    // TGA
    {"tga_type1_colour_map", &decodeTga,
     [] {
         return test::tgaFile(1, 8, 0x20, {2, 3, 4, 1, 0, 5}, tgaMap24(), 6, 24);
     },
     kSix},
    {"tga_type1_map_first_entry", &decodeTga,
     [] {
         std::vector<std::uint8_t> map = tgaMap24();
         return test::tgaFile(1, 8, 0x20, {12, 13, 14, 11, 10, 15}, map, 6, 24, 10);
     },
     kSix},
    {"tga_type2_15bit",
     &decodeTga,
     [] {
         return test::tgaFile(2, 15, 0x20,
                              {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F, 0, 0, 0x10, 0x42});
     },
     {R, G, B, W, K, M5}},
    {"tga_type2_16bit",
     &decodeTga,
     [] {
         return test::tgaFile(
             2, 16, 0x20, {0x00, 0xFC, 0xE0, 0x83, 0x1F, 0x80, 0xFF, 0xFF, 0, 0x80, 0x10, 0xC2});
     },
     {R, G, B, W, K, M5}},
    {"tga_type2_24bit_bottom_left", &decodeTga,
     [] { return test::tgaFile(2, 24, 0x00, tgaPixels(3, false, false)); }, kSix},
    {"tga_type2_32bit_top_left", &decodeTga,
     [] { return test::tgaFile(2, 32, 0x28, tgaPixels(4, true, false)); }, withAlpha(kSix)},
    {"tga_type2_32bit_top_right", &decodeTga,
     [] { return test::tgaFile(2, 32, 0x38, tgaPixels(4, true, true)); }, withAlpha(kSix)},
    {"tga_type2_32bit_bottom_right", &decodeTga,
     [] { return test::tgaFile(2, 32, 0x18, tgaPixels(4, false, true)); }, withAlpha(kSix)},
    {"tga_type2_32bit_no_alpha_bits", &decodeTga,
     [] { return test::tgaFile(2, 32, 0x20, tgaPixels(4, true, false)); }, kSix},
    {"tga_type3_gray",
     &decodeTga,
     [] {
         return test::tgaFile(3, 8, 0x20, {255, 0, 128, 0, 128, 255});
     },
     {W, K, M, K, M, W}},
    {"tga_type9_rle_colour_map", &decodeTga,
     [] {
         return test::tgaFile(9, 8, 0x20, {0x02, 2, 3, 4, 0x80, 1, 0x01, 0, 5}, tgaMap24(), 6, 24);
     },
     kSix},
    {"tga_type10_runs_and_raw",
     &decodeTga,
     // Raw packet of 3, then a run of 2 whites crossing into a raw gray.
     [] {
         return test::tgaFile(
             10, 24, 0x20,
             {0x02, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0x81, 255, 255, 255, 0x00, 128, 128, 128});
     },
     {R, G, B, W, W, M}},
    {"tga_type11_rle_gray",
     &decodeTga,
     [] {
         return test::tgaFile(11, 8, 0x20, {0x82, 128, 0x82, 0});
     },
     {M, M, M, K, K, K}},
    // 16-bit gray: gray then alpha, alpha read when the descriptor gives 8 alpha bits.
    {"tga_type3_gray_alpha_top_left", &decodeTga,
     [] { return test::tgaFile(3, 16, 0x28, grayAlphaPixels(true)); }, kGrayAlpha,
     "tga-gray-alpha.tga"},
    {"tga_type3_gray_alpha_bottom_left", &decodeTga,
     [] { return test::tgaFile(3, 16, 0x08, grayAlphaPixels(false)); }, kGrayAlpha},
    {"tga_type3_16bit_gray_without_alpha_bits", &decodeTga,
     [] { return test::tgaFile(3, 16, 0x20, grayAlphaPixels(true)); }, opaque(kGrayAlpha)},
    // A run of two, then a raw packet crossing into the second row.
    {"tga_type11_rle_gray_alpha_top_left",
     &decodeTga,
     [] { return test::tgaFile(11, 16, 0x28, kGrayAlphaRle); },
     {{128, 128, 128, 200},
      {128, 128, 128, 200},
      {0, 0, 0, 10},
      {255, 255, 255, 20},
      {0, 0, 0, 30},
      {128, 128, 128, 40}}},
    {"tga_type11_rle_gray_alpha_bottom_left",
     &decodeTga,
     [] { return test::tgaFile(11, 16, 0x08, kGrayAlphaRle); },
     {{255, 255, 255, 20},
      {0, 0, 0, 30},
      {128, 128, 128, 40},
      {128, 128, 128, 200},
      {128, 128, 128, 200},
      {0, 0, 0, 10}},
     "tga-gray-alpha-rle.tga"},
};

class DecodeVariant : public ::testing::TestWithParam<Variant> {};

TEST_P(DecodeVariant, GivesTheFilesPixels) {
    const Variant& v = GetParam();
    const Bytes file = v.file();
    auto image = v.decode(MemoryFile(file.data), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(image.ok()) << message(image.error());
    EXPECT_EQ(image.value().width, 3);
    EXPECT_EQ(image.value().height, 2);
    EXPECT_EQ(test::pixelsOf(image.value()), v.expected);
}

TEST_P(DecodeVariant, RefusesEveryCutOfTheFileWithoutReadingPastIt) {
    // Every prefix is an error or an image, never a crash (AddressSanitizer
    // watches the reads); prefixes shorter than the header are errors.
    const Bytes file = GetParam().file();
    for (std::size_t size = 0; size < file.data.size(); ++size) {
        const std::vector<std::uint8_t> cut(file.data.begin(),
                                            file.data.begin() + static_cast<std::ptrdiff_t>(size));
        auto image = GetParam().decode(MemoryFile(cut), DecodeLimits{}, RunContext::inlineOnly());
        if (size < 18) {
            EXPECT_FALSE(image.ok()) << "prefix of " << size << " bytes";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, DecodeVariant, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

// The fuzzers start from copies of some variants (scripts/fuzz.sh takes them
// from testdata): they must stay these very files.
TEST(DecodeVariantSeeds, AreTheVariantsFiles) {
    for (const Variant& v : kVariants) {
        if (!v.seed) {
            continue;
        }
        const std::string path = test::testdata(std::string("variants/") + v.seed);
        EXPECT_EQ(test::readFile(path), v.file().data) << path << " is not " << v.name;
    }
}

// Variants near those read that stay refused, each with its reason.
struct Refused {
    const char* name;
    DecodeFn decode;
    std::function<Bytes()> file;
    ErrorCode code;
    const char* detail;
};

void PrintTo(const Refused& c, std::ostream* out) {
    *out << c.name;
}

const Refused kRefused[] = {
    {"bmp_v5_compression_4_is_jpeg", &decodeBmp,
     [] { return test::bmpFile(124, 3, 2, 24, 4, {}, kRle24Data); }, ErrorCode::Unsupported,
     "compression BMP 4"},
    {"bmp_os2_compression_4_needs_24_bits", &decodeBmp,
     [] {
         return test::bmpFile(64, 3, 2, 8, 4, kPalette, {0, 1});
     },
     ErrorCode::Unsupported, "compression OS/2 4"},
    {"bmp_2bit_run_length", &decodeBmp,
     [] {
         return test::bmpFile(40, 3, 2, 2, 1, {R, G, B, W}, {0, 1});
     },
     ErrorCode::Corrupt, "compression RLE sur 2 bits"},
    // Past the padding the data does not fit the width.
    {"bmp_rle8_run_past_row_padding", &decodeBmp,
     [] {
         return test::bmpFile(40, 3, 2, 8, 1, kPalette, {5, 1, 0, 0, 3, 2, 0, 1});
     },
     ErrorCode::Corrupt, "plage RLE au-delà de la ligne"},
    {"bmp_rle4_literal_past_row_padding", &decodeBmp,
     [] {
         return test::bmpFile(40, 3, 2, 4, 2, kPalette,
                              {0, 10, 0x10, 0x55, 0x55, 0x55, 0x55, 0, 0, 1});
     },
     ErrorCode::Corrupt, "plage RLE au-delà de la ligne"},
    // An index the colour map does not define: one rule for every palette format.
    {"bmp_8bit_index_past_colour_table", &decodeBmp,
     [] {
         return test::bmpFile(40, 3, 2, 8, 0, kPalette, {1, 0, 6, 0, 2, 3, 4, 0});
     },
     ErrorCode::Corrupt, "indice de couleur hors de la palette"},
    {"bmp_4bit_index_past_colour_table", &decodeBmp,
     [] {
         return test::bmpFile(40, 3, 2, 4, 0, kPalette, {0x10, 0x50, 0, 0, 0x23, 0xF0, 0, 0});
     },
     ErrorCode::Corrupt, "indice de couleur hors de la palette"},
    {"bmp_rle8_index_past_colour_table", &decodeBmp,
     [] {
         return test::bmpFile(40, 3, 2, 8, 1, kPalette, {3, 200, 0, 0, 3, 2, 0, 1});
     },
     ErrorCode::Corrupt, "indice de couleur hors de la palette"},
    {"bmp_rle4_index_past_colour_table", &decodeBmp,
     [] {
         return test::bmpFile(40, 3, 2, 4, 2, kPalette, {0, 3, 0x17, 0x00, 0, 1});
     },
     ErrorCode::Corrupt, "indice de couleur hors de la palette"},
    {"tga_index_past_colour_map", &decodeTga,
     [] {
         return test::tgaFile(1, 8, 0x20, {0, 1, 255, 255, 255, 255}, {0, 0, 0, 255, 255, 255}, 2,
                              24);
     },
     ErrorCode::Corrupt, "indice de couleur hors de la palette"},
    {"tga_index_before_first_map_entry", &decodeTga,
     [] {
         return test::tgaFile(1, 8, 0x20, {12, 13, 14, 11, 10, 9}, tgaMap24(), 6, 24, 10);
     },
     ErrorCode::Corrupt, "indice de couleur hors de la palette"},
    {"tga_rle_index_past_colour_map", &decodeTga,
     [] {
         return test::tgaFile(9, 8, 0x20, {0x85, 6}, tgaMap24(), 6, 24);
     },
     ErrorCode::Corrupt, "indice de couleur hors de la palette"},
    {"tga_gray_24bit", &decodeTga, [] { return test::tgaFile(3, 24, 0x20, kRle24Data); },
     ErrorCode::Unsupported, "profondeur de 24 bits"},
};

class RefusedVariant : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedVariant, IsRefusedWithItsReason) {
    const Refused& r = GetParam();
    const Bytes file = r.file();
    auto image = r.decode(MemoryFile(file.data), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error().code, r.code) << message(image.error());
    EXPECT_EQ(image.error().detail, r.detail);
}

INSTANTIATE_TEST_SUITE_P(All, RefusedVariant, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace convertimg
