// Every read variant, from files written byte by byte: a 3 x 2 image whose top
// row is red, green, blue and bottom row white, black, gray (1-bit variants
// use black and white instead).
#include "owncodecs/OwnCodecs.h"
#include "testsupport/TestImages.h"

#include <gtest/gtest.h>

#include <functional>

namespace convertimg {
namespace {

using test::Bytes;
using test::Rgba;

constexpr Rgba R{255, 0, 0}, G{0, 255, 0}, B{0, 0, 255}, W{255, 255, 255}, K{0, 0, 0},
    M{128, 128, 128};
// In picture order, top row first: pixel (x, y) is at index y * 3 + x.
const std::vector<Rgba> kSix{R, G, B, W, K, M};
const std::vector<Rgba> kMono{W, K, W, K, W, K};
// Palette order used by the indexed files: black, white, red, green, blue, gray.
const std::vector<Rgba> kPalette{K, W, R, G, B, M};

// BMP: file header, info header of `infoSize` bytes, palette, then data.
Bytes bmp(std::uint32_t infoSize, std::int32_t width, std::int32_t height, unsigned bits,
          std::uint32_t compression, const std::vector<Rgba>& palette,
          const std::vector<std::uint8_t>& data, std::vector<std::uint32_t> masks = {}) {
    // The 12-byte header has 16-bit sizes, no compression field and palette entries of three bytes
    // instead of four.
    const bool core = infoSize == 12;
    const std::uint32_t entry = core ? 3 : 4;
    // Only the 40-byte header has its masks behind it; longer headers hold them inside, so they
    // must not be counted twice in the offset.
    const bool masksAfter = infoSize == 40 && !masks.empty();
    // Where the pixel data starts. Six colours after a 40-byte header give 14 + 40 + 24 = 78,
    // after a 12-byte one 14 + 12 + 18 = 44; three masks and no palette give 14 + 40 + 12 = 66.
    const std::uint32_t offset = 14 + infoSize +
                                 (masksAfter ? 4 * static_cast<std::uint32_t>(masks.size()) : 0) +
                                 entry * static_cast<std::uint32_t>(palette.size());
    Bytes f;
    f.text("BM").u32(offset + static_cast<std::uint32_t>(data.size())).u32(0).u32(offset);
    f.u32(infoSize);
    if (core) {
        f.u16(static_cast<unsigned>(width)).u16(static_cast<unsigned>(height)).u16(1).u16(bits);
    } else {
        // A negative height, which means top row first, keeps its two's complement bits: -2 is
        // written as 0xFFFFFFFE.
        f.u32(static_cast<std::uint32_t>(width))
            .u32(static_cast<std::uint32_t>(height))
            .u16(1)
            .u16(bits);
        f.u32(compression).u32(static_cast<std::uint32_t>(data.size())).u32(2835).u32(2835);
        f.u32(static_cast<std::uint32_t>(palette.size())).u32(0);
        std::size_t written = 40;
        if (infoSize > 40) {
            // Four mask words are written whether or not the caller gave any, absent ones as zero,
            // so the fields behind them keep their place.
            for (std::size_t i = 0; i < 4; ++i, written += 4)
                f.u32(i < masks.size() ? masks[i] : 0);
        }
        // Fills the header up to its stated size: nothing for 40 bytes, 124 - 56 = 68 zeros for
        // the longest one used here.
        f.zeros(infoSize - written);
        if (masksAfter)
            for (std::uint32_t m : masks) f.u32(m);
    }
    for (const Rgba& c : palette) {
        // Palette entries are stored blue first, with a reserved fourth byte except in the 12-byte
        // header.
        f.raw({c.b, c.g, c.r});
        if (!core) f.u8(0);
    }
    f.data.insert(f.data.end(), data.begin(), data.end());
    return f;
}

// PCX: 128-byte header, data, optional trailing VGA palette.
Bytes pcx(unsigned bits, unsigned planes, unsigned bytesPerLine,
          const std::vector<Rgba>& headerPalette, const std::vector<std::uint8_t>& data,
          const std::vector<Rgba>& vga = {}) {
    Bytes f;
    // The corners are inclusive: from 0, 0 to 2, 1 is 3 x 2 pixels.
    f.raw({0x0A, 5, 1, bits}).u16(0).u16(0).u16(2).u16(1).u16(72).u16(72);
    // All 16 entries are written, black where none is given, since the 48 bytes are a fixed part
    // of the 128-byte header.
    for (std::size_t i = 0; i < 16; ++i) {
        const Rgba c = i < headerPalette.size() ? headerPalette[i] : K;
        f.raw({c.r, c.g, c.b});
    }
    f.u8(0).u8(planes).u16(bytesPerLine).u16(1).u16(0).u16(0).zeros(54);
    f.data.insert(f.data.end(), data.begin(), data.end());
    if (!vga.empty()) {
        f.u8(0x0C);
        // The trailing palette has a fixed size too, 256 colours after the 0x0C marker, 769 bytes
        // in all; a decoder can find it by counting back from the end of the file.
        for (std::size_t i = 0; i < 256; ++i) {
            const Rgba c = i < vga.size() ? vga[i] : K;
            f.raw({c.r, c.g, c.b});
        }
    }
    return f;
}

// TGA: 18-byte header, colour map, data.
Bytes tga(unsigned type, unsigned bits, unsigned descriptor, const std::vector<std::uint8_t>& data,
          const std::vector<std::uint8_t>& map = {}, unsigned mapLength = 0, unsigned mapBits = 0,
          unsigned mapFirst = 0) {
    Bytes f;
    // The colour map flag follows from the map's bytes, but its length, entry size and first index
    // come from the caller and must agree with them.
    f.u8(0).u8(map.empty() ? 0 : 1).u8(type).u16(mapFirst).u16(mapLength).u8(mapBits);
    f.u16(0).u16(0).u16(3).u16(2).u8(bits).u8(descriptor);
    f.data.insert(f.data.end(), map.begin(), map.end());
    f.data.insert(f.data.end(), data.begin(), data.end());
    return f;
}

// One case of the table. The file is built when file() is called, and expected lists the pixels in
// picture order, whatever order the file stores them in. The name becomes part of a test's name,
// so it must be unique and hold only letters, digits and underscores.
struct Variant {
    const char* name;
    DecodeFn decode;
    std::function<Bytes()> file;
    std::vector<Rgba> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the object's
// raw bytes.
void PrintTo(const Variant& c, std::ostream* out) {
    *out << c.name;
}

// 24-bit BGR rows in the given order, each padded to 12 bytes.
std::vector<std::uint8_t> bgrRows(bool bottomFirst) {
    // Nine bytes of pixels and three of padding, as BMP rows end on a multiple of four.
    const std::vector<std::uint8_t> top{0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> bottom{255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0};
    std::vector<std::uint8_t> out = bottomFirst ? bottom : top;
    const auto& second = bottomFirst ? top : bottom;
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

// TGA 32-bit pixel bytes (BGRA) in stored order for an origin.
std::vector<std::uint8_t> tgaPixels(int bytes, bool top, bool right) {
    std::vector<std::uint8_t> out;
    for (int sy = 0; sy < 2; ++sy) {
        // sy and sx walk the stored order, y and x are the place in the picture. With a bottom
        // right origin the first pixel stored is x = 2, y = 1, the gray one.
        const int y = top ? sy : 1 - sy;
        for (int sx = 0; sx < 3; ++sx) {
            const int x = right ? 2 - sx : sx;
            const Rgba& c = kSix[static_cast<std::size_t>(y * 3 + x)];
            out.insert(out.end(), {c.b, c.g, c.r});
            // Alpha follows the place in the picture, not the stored order: white at the left of
            // the bottom row has 103 for every origin, so a misplaced pixel shows in its alpha as
            // well.
            if (bytes == 4) out.push_back(static_cast<std::uint8_t>(100 + y * 3 + x));
        }
    }
    return out;
}

std::vector<Rgba> withAlpha(std::vector<Rgba> pixels) {
    // The same numbering as in tgaPixels: pixel i in picture order has alpha 100 + i.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i].a = static_cast<std::uint8_t>(100 + i);
    return pixels;
}

std::vector<std::uint8_t> tgaMap24() {
    std::vector<std::uint8_t> map;
    // Three bytes an entry, blue first, 18 in all; callers state this as 6 entries of 24 bits.
    for (const Rgba& c : kPalette) map.insert(map.end(), {c.b, c.g, c.r});
    return map;
}

// 5-5-5 words: red in bits 10-14. 128 gray is 16 per channel (16 << 3 | 16 >> 2 = 132).
constexpr Rgba M5{132, 132, 132};

// Each entry runs through both tests below. BMP data starts with the bottom row unless the height
// is negative, so most BMP cases begin with white, black, gray; the TGA cases with 0x20 in the
// descriptor begin with the top row.
const Variant kVariants[] = {
    // BMP
    {"bmp_1bit", &decodeBmp,
     [] {
         // The leftmost pixel is the highest bit: 010 is the bottom row black, white, black, and
         // 101 the top row. Each row is padded to four bytes.
         return bmp(40, 3, 2, 1, 0, {K, W}, {0b01000000, 0, 0, 0, 0b10100000, 0, 0, 0});
     },
     kMono},
    {"bmp_4bit", &decodeBmp,
     [] {
         // Two pixels a byte, the left one in the high half: 0x10 0x50 is 1, 0, 5 and an unused
         // half.
         return bmp(40, 3, 2, 4, 0, kPalette, {0x10, 0x50, 0, 0, 0x23, 0x40, 0, 0});
     },
     kSix},
    {"bmp_8bit", &decodeBmp,
     [] {
         return bmp(40, 3, 2, 8, 0, kPalette, {1, 0, 5, 0, 2, 3, 4, 0});
     },
     kSix},
    {"bmp_8bit_os2_core", &decodeBmp,
     [] {
         // The same pixels as the case above, but with three-byte palette entries; reading them as
         // four bytes would shift every colour after the first.
         return bmp(12, 3, 2, 8, 0, kPalette, {1, 0, 5, 0, 2, 3, 4, 0});
     },
     kSix},
    {"bmp_rle8", &decodeBmp,
     [] {
         // The bottom row is three runs of one, closed by 0, 0. The top row is a literal block, 0,
         // 3, whose three indexes take a padding byte to end on an even count; 0, 1 ends the
         // image.
         return bmp(40, 3, 2, 8, 1, kPalette, {1, 1, 1, 0, 1, 5, 0, 0, 0, 3, 2, 3, 4, 0, 0, 1});
     },
     kSix},
    {"bmp_rle8_delta_leaves_index_0",
     &decodeBmp,
     [] {
         // 0, 2, 2, 0 moves two pixels right and no row up, so the first two pixels of the bottom
         // row are never written and must come out as palette entry 0, black.
         return bmp(40, 3, 2, 8, 1, kPalette, {0, 2, 2, 0, 1, 5, 0, 0, 1, 2, 1, 3, 1, 4, 0, 1});
     },
     {R, G, B, K, K, M}},
    {"bmp_rle4", &decodeBmp,
     [] {
         // A run alternates the two halves of its byte: 2, 0x10 is index 1 then 0. The literal
         // block of three pixels fills two bytes, already an even count, so no padding follows.
         return bmp(40, 3, 2, 4, 2, kPalette, {2, 0x10, 1, 0x55, 0, 0, 0, 3, 0x23, 0x40, 0, 1});
     },
     kSix},
    {"bmp_16bit_555",
     &decodeBmp,
     [] {
         // Little-endian words: FF 7F is 0x7FFF, white, and 10 42 is 0x4210, 16 in each channel.
         // Three words take six bytes, so two of padding follow.
         return bmp(
             40, 3, 2, 16, 0, {},
             {0xFF, 0x7F, 0x00, 0x00, 0x10, 0x42, 0, 0, 0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0});
     },
     {R, G, B, W, K, M5}},
    {"bmp_16bit_565_bitfields",
     &decodeBmp,
     [] {
         // Here 10 84 is 0x8410: red 16, green 32, blue 16. The masks tell this layout from 5-5-5.
         return bmp(
             40, 3, 2, 16, 3, {},
             {0xFF, 0xFF, 0x00, 0x00, 0x10, 0x84, 0, 0, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0},
             {0xF800, 0x07E0, 0x001F});
     },
     {R, G, B, W, K, {132, 130, 132}}},  // six bits of green: 32 * 255 / 63
    {"bmp_24bit_bottom_up", &decodeBmp, [] { return bmp(40, 3, 2, 24, 0, {}, bgrRows(true)); },
     kSix},
    {"bmp_24bit_top_down", &decodeBmp, [] { return bmp(40, 3, -2, 24, 0, {}, bgrRows(false)); },
     kSix},
    {"bmp_24bit_v5_header", &decodeBmp, [] { return bmp(124, 3, 2, 24, 0, {}, bgrRows(true)); },
     kSix},
    {"bmp_32bit_rgb_ignores_fourth_byte", &decodeBmp,
     [] {
         // The 7 in each fourth byte would show as alpha if the decoder took it for one; the
         // expected pixels are those of the 24-bit cases.
         return bmp(40, 3, 2, 32, 0, {}, {255, 255, 255, 7, 0, 0,   0, 7, 128, 128, 128, 7,
                                          0,   0,   255, 7, 0, 255, 0, 7, 255, 0,   0,   7});
     },
     kSix},
    {"bmp_32bit_v4_alpha_mask", &decodeBmp,
     [] {
         // The fourth mask claims the top byte as alpha, so 100 to 105 must come through, in
         // picture order since the height is negative.
         return bmp(108, 3, -2, 32, 3, {}, {0,   0,   255, 100, 0, 255, 0, 101, 255, 0,   0,   102,
                                            255, 255, 255, 103, 0, 0,   0, 104, 128, 128, 128, 105},
                    {0xFF0000, 0xFF00, 0xFF, 0xFF000000});
     },
     withAlpha(kSix)},
    {"bmp_32bit_bitfields_after_info_header", &decodeBmp,
     [] {
         // Red in the low byte: R G B X.
         return bmp(40, 3, -2, 32, 3, {}, {255, 0,   0,   0, 0, 255, 0, 0, 0,   0,   255, 0,
                                           255, 255, 255, 0, 0, 0,   0, 0, 128, 128, 128, 0},
                    {0xFF, 0xFF00, 0xFF0000});
     },
     kSix},
    // PCX
    {"pcx_1bit",
     &decodePcx,
     [] {
         // The header's red and green must have no effect: with one bit and one plane, 0 is black
         // and 1 is white.
         return pcx(1, 1, 2, {R, G}, {0b10100000, 0, 0b01000000, 0});
     },
     {W, K, W, K, W, K}},
    {"pcx_2bit_cga",
     &decodePcx,
     [] {
         // Two bits a pixel from the left: 01, 10, 11 are entries 1, 2, 3 of the header's palette;
         // the last 00 lies past the width.
         return pcx(2, 1, 2, {K, R, G, B}, {0b01101100, 0, 0b00000000, 0});
     },
     {R, G, B, K, K, K}},
    {"pcx_4bit_ega_planes", &decodePcx,
     [] {
         // Index bit p in plane p: top row 2 3 4, bottom row 1 0 5. Bytes of
         // 0xC0 and above are written as runs of one.
         return pcx(1, 4, 2, kPalette,
                    {0b01000000, 0, 0xC1, 0b11000000, 0, 0b00100000, 0, 0, 0, 0b10100000, 0, 0, 0,
                     0b00100000, 0, 0, 0});
     },
     kSix},
    {"pcx_4bit_packed", &decodePcx,
     [] {
         return pcx(4, 1, 2, kPalette, {0x23, 0x40, 0x10, 0x50});
     },
     kSix},
    {"pcx_8bit_vga_palette", &decodePcx,
     [] {
         // Lines are four bytes for three pixels; the fourth is padding and must not become a
         // pixel.
         return pcx(8, 1, 4, {}, {2, 3, 4, 0, 1, 0, 5, 0}, kPalette);
     },
     kSix},
    {"pcx_8bit_runs",
     &decodePcx,
     // A run of two reds then a literal byte above 0xBF written as a run of one.
     [] {
         // The first line unpacks to 2, 2, 0xC5 and a padding 0, the second to 1, 1, 1 and a
         // padding 0.
         return pcx(8, 1, 4, {}, {0xC2, 2, 0xC1, 0xC5, 0, 0xC3, 1, 0}, [] {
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
         // Each line holds four bytes of red, then of green, then of blue. 255 needs a count byte
         // because it is above 0xBF; 128 stands as itself.
         return pcx(8, 3, 4, {}, {0xC1, 255, 0,    0,   0,    0,    0xC1, 255,
                                  0,    0,   0,    0,   0xC1, 255,  0,  // top: R, G, B planes
                                  0xC1, 255, 0,    128, 0,    0xC1, 255,  0,
                                  128,  0,   0xC1, 255, 0,    128,  0});  // bottom
     },
     kSix},
    // TGA
    {"tga_type1_colour_map", &decodeTga,
     [] {
         return tga(1, 8, 0x20, {2, 3, 4, 1, 0, 5}, tgaMap24(), 6, 24);
     },
     kSix},
    {"tga_type1_map_first_entry", &decodeTga,
     [] {
         std::vector<std::uint8_t> map = tgaMap24();
         // The map's first entry has number 10, so pixel value 12 means the third colour stored,
         // red.
         return tga(1, 8, 0x20, {12, 13, 14, 11, 10, 15}, map, 6, 24, 10);
     },
     kSix},
    {"tga_type2_15bit",
     &decodeTga,
     [] {
         // Little-endian 5-5-5 words, top row first: 00 7C is 0x7C00, red.
         return tga(2, 15, 0x20,
                    {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F, 0, 0, 0x10, 0x42});
     },
     {R, G, B, W, K, M5}},
    {"tga_type2_16bit",
     &decodeTga,
     [] {
         // The 15-bit case's colours with the top bit set in all words but none of the colour bits
         // changed. The descriptor announces no alpha bits, so the result must be the same.
         return tga(2, 16, 0x20,
                    {0x00, 0xFC, 0xE0, 0x83, 0x1F, 0x80, 0xFF, 0xFF, 0, 0x80, 0x10, 0xC2});
     },
     {R, G, B, W, K, M5}},
    {"tga_type2_24bit_bottom_left", &decodeTga,
     [] { return tga(2, 24, 0x00, tgaPixels(3, false, false)); }, kSix},
    {"tga_type2_32bit_top_left", &decodeTga,
     [] { return tga(2, 32, 0x28, tgaPixels(4, true, false)); }, withAlpha(kSix)},
    {"tga_type2_32bit_top_right", &decodeTga,
     [] { return tga(2, 32, 0x38, tgaPixels(4, true, true)); }, withAlpha(kSix)},
    {"tga_type2_32bit_bottom_right", &decodeTga,
     [] { return tga(2, 32, 0x18, tgaPixels(4, false, true)); }, withAlpha(kSix)},
    {"tga_type2_32bit_no_alpha_bits", &decodeTga,
     [] { return tga(2, 32, 0x20, tgaPixels(4, true, false)); }, kSix},
    {"tga_type3_gray",
     &decodeTga,
     [] {
         return tga(3, 8, 0x20, {255, 0, 128, 0, 128, 255});
     },
     {W, K, M, K, M, W}},
    {"tga_type9_rle_colour_map", &decodeTga,
     [] {
         // 0x02 is a raw packet of three indexes, 0x80 a run of one, 0x01 a raw packet of two:
         // packets count pixels less one.
         return tga(9, 8, 0x20, {0x02, 2, 3, 4, 0x80, 1, 0x01, 0, 5}, tgaMap24(), 6, 24);
     },
     kSix},
    {"tga_type10_runs_and_raw",
     &decodeTga,
     // Raw packet of 3, then a run of 2 whites crossing into a raw gray.
     [] {
         return tga(
             10, 24, 0x20,
             {0x02, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0x81, 255, 255, 255, 0x00, 128, 128, 128});
     },
     {R, G, B, W, W, M}},
    {"tga_type11_rle_gray",
     &decodeTga,
     [] {
         // Two runs of three, one for each row.
         return tga(11, 8, 0x20, {0x82, 128, 0x82, 0});
     },
     {M, M, M, K, K, K}},
};

class DecodeVariant : public ::testing::TestWithParam<Variant> {};

TEST_P(DecodeVariant, GivesTheFilesPixels) {
    const Variant& v = GetParam();
    const Bytes file = v.file();
    auto image = v.decode(MemoryFile(file.data), DecodeLimits{});
    // Stops the test here on an error, as there is then no image to look at.
    ASSERT_TRUE(image.ok()) << message(image.error());
    EXPECT_EQ(image.value().width, 3);
    EXPECT_EQ(image.value().height, 2);
    // Compared in picture order, so a decoder that gets the origin wrong fails even when it read
    // each pixel correctly.
    EXPECT_EQ(test::pixelsOf(image.value()), v.expected);
}

TEST_P(DecodeVariant, RefusesEveryCutOfTheFileWithoutReadingPastIt) {
    // Every prefix is an error or an image, never a crash (AddressSanitizer
    // watches the reads); prefixes shorter than the header are errors.
    const Bytes file = GetParam().file();
    // Sizes run from the empty file to one byte short of the whole.
    for (std::size_t size = 0; size < file.data.size(); ++size) {
        // The prefix gets a buffer of its own. Within the full file's buffer, a read past the cut
        // would still hit valid memory and go unnoticed.
        const std::vector<std::uint8_t> cut(file.data.begin(),
                                            file.data.begin() + static_cast<std::ptrdiff_t>(size));
        auto image = GetParam().decode(MemoryFile(cut), DecodeLimits{});
        // 18 bytes is the TGA header, the shortest of the three formats; from there on a cut file
        // may give either result.
        if (size < 18) {
            EXPECT_FALSE(image.ok()) << "prefix of " << size << " bytes";
        }
    }
}

// Names each test after its entry, such as bmp_rle8, instead of its position, so adding a case
// does not rename the others.
INSTANTIATE_TEST_SUITE_P(All, DecodeVariant, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace convertimg
