// The writers that encode an image band by band (BMP, PCX, TGA) write the
// bytes they wrote before they shared one band encoder, alone and with
// helpers: images of one row, of exactly one band, of many bands and a
// remainder, bottom-up, in every row layout their conversions start from.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <libdeflate.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/testsupport/Helpers.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

struct Writer {
    const char* name;
    EncodeFn encode;
};

const Writer kWriters[] = {
    {"bmp", encodeBmp},
    {"pcx", encodePcx},
    {"tga", encodeTga},
    {"tgaRle", encodeTgaRle},
};

struct Picture {
    const char* name;
    int width;
    int height;
    PixelFormat format;
    bool bottomUp;
};

// Bands hold about 256 KiB of rows before encoding.
const Picture kPictures[] = {
    {"one_row", 5001, 1, PixelFormat::RGB8, false},
    {"one_band", 256, 300, PixelFormat::BGR8, false},
    {"many_bands_and_a_rest", 1001, 1203, PixelFormat::RGBA8, false},
    {"bottom_up_bgra", 777, 913, PixelFormat::BGRA8, true},
    {"gray", 2049, 700, PixelFormat::Gray8, false},
};

// Runs and noise, so that every kind of packet is made.
Image content(const Picture& p) {
    Image image = test::makePattern(p.width, p.height, p.format, p.bottomUp);
    std::mt19937 random(5);
    for (int y = 0; y < image.height; y += 4) {
        std::uint8_t* row = image.row(y);
        const std::size_t bytes =
            static_cast<std::size_t>(p.width) * static_cast<std::size_t>(image.channels());
        for (std::size_t i = 0; i < bytes / 2; ++i) {
            row[i] = static_cast<std::uint8_t>(random());
        }
    }
    return image;
}

struct Expected {
    const char* writer;
    const char* picture;
    std::size_t size;
    std::uint32_t crc;
};

// Taken from the writers as each encoded its bands on its own.
const Expected kExpected[] = {
    {"bmp", "one_row", 15058, 0x4541DD08},
    {"bmp", "one_band", 230454, 0xEB319A53},
    {"bmp", "many_bands_and_a_rest", 3613866, 0x0A081E17},
    {"bmp", "bottom_up_bgra", 2129170, 0x22197D84},
    {"bmp", "gray", 4303654, 0xA8978285},
    {"pcx", "one_row", 9845, 0x9AD32FBF},
    {"pcx", "one_band", 141399, 0xC50275B4},
    {"pcx", "many_bands_and_a_rest", 1025043, 0xECC258A1},
    {"pcx", "bottom_up_bgra", 650302, 0x3A23E759},
    {"pcx", "gray", 1375451, 0xA676F883},
    {"tga", "one_row", 15047, 0xFB60636A},
    {"tga", "one_band", 230444, 0x4CCF9903},
    {"tga", "many_bands_and_a_rest", 4816856, 0xA9AE0E39},
    {"tga", "bottom_up_bgra", 2837648, 0x9C99C611},
    {"tga", "gray", 4302944, 0xD15D8032},
    {"tgaRle", "one_row", 8171, 0x6C4FC14A},
    {"tgaRle", "one_band", 217327, 0x345C1242},
    {"tgaRle", "many_bands_and_a_rest", 1843284, 0xA73A00E1},
    {"tgaRle", "bottom_up_bgra", 1287301, 0x65264240},
    {"tgaRle", "gray", 1006374, 0x151DCADD},
};

// Size and CRC-32 as one text, so that a failure shows both.
std::string digest(std::size_t size, std::uint32_t crc) {
    char text[32];
    std::snprintf(text, sizeof text, "%zu, 0x%08X", size, static_cast<unsigned>(crc));
    return text;
}

std::string expectedDigest(const Writer& w, const Picture& p) {
    for (const Expected& e : kExpected) {
        if (std::string_view(e.writer) == w.name && std::string_view(e.picture) == p.name) {
            return digest(e.size, e.crc);
        }
    }
    return "none";
}

TEST(BandWriters, WriteTheBytesTheyAlwaysWrote) {
    test::TempDir dir;
    for (const Writer& w : kWriters) {
        for (const Picture& p : kPictures) {
            SCOPED_TRACE(std::string(w.name) + "_" + p.name);
            const Image image = content(p);
            EncodeOptions options;
            const auto alone = dir.file("alone");
            ASSERT_TRUE(w.encode(image, options, alone.string()));
            const auto helped = dir.file("helped");
            {
                test::SchedulerWithHelpers helpers(4);
                options.pieces = helpers.get();
                ASSERT_TRUE(w.encode(image, options, helped.string()));
            }
            const std::vector<std::uint8_t> bytes = test::readFile(alone);
            EXPECT_TRUE(bytes == test::readFile(helped));
            EXPECT_EQ(digest(bytes.size(), libdeflate_crc32(0, bytes.data(), bytes.size())),
                      expectedDigest(w, p));
        }
    }
}

}  // namespace
}  // namespace convertimg
