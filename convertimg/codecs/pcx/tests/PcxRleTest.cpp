// PCX run-length data where the packer and the reader work eight bytes at a
// time: runs and count-like bytes (0xC0 and up) at every place of a word and
// across word ends, lines of every length up to a few words. The file holds
// exactly what packing one byte at a time gives, and reads back.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/pcx/PcxRle.h"
#include "convertimg/core/InputFile.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

using test::Rgba;

// The format itself, one byte at a time: a run of 2 to 63 equal bytes as
// 0xC0 | count and the value; a lone byte below 0xC0 as itself, from 0xC0 up
// as a run of one.
std::vector<std::uint8_t> packedByteByByte(const std::vector<std::uint8_t>& line) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < line.size();) {
        std::size_t run = 1;
        while (run < 63 && i + run < line.size() && line[i + run] == line[i]) {
            ++run;
        }
        if (run > 1 || line[i] >= 0xC0) {
            out.push_back(static_cast<std::uint8_t>(0xC0 | run));
        }
        out.push_back(line[i]);
        i += run;
    }
    return out;
}

struct LineKind {
    const char* name;
    // Byte x of a line of `size` bytes, the line's `variant`-th of its kind.
    std::function<std::uint8_t(std::size_t x, std::size_t size, int variant)> byte;
};

// Lone bytes (x + variant, never two alike in a row, all below 0xC0) broken
// by the pattern named.
const LineKind kKinds[] = {
    {"lone", [](std::size_t x, std::size_t, int v) { return std::uint8_t((x + v) % 0xC0); }},
    {"count_byte_at_each_place",
     [](std::size_t x, std::size_t, int v) {
         return x == static_cast<std::size_t>(v) ? std::uint8_t(0xC0 + v % 0x40)
                                                 : std::uint8_t(x % 0xC0);
     }},
    {"pair_at_each_place",
     [](std::size_t x, std::size_t, int v) {
         const auto at = static_cast<std::size_t>(v);
         return x == at + 1 ? std::uint8_t(at % 0xC0) : std::uint8_t(x % 0xC0);
     }},
    {"run_of_each_length_from_3",
     [](std::size_t x, std::size_t, int v) {
         // A run of 1 + v bytes (up to 72, so over 63) of 0x55 from byte 3.
         return x >= 3 && x <= 3 + static_cast<std::size_t>(v) ? std::uint8_t(0x55)
                                                               : std::uint8_t(x % 0x50);
     }},
    {"count_byte_run_ending_at_each_place",
     [](std::size_t x, std::size_t size, int v) {
         const std::size_t end = size - static_cast<std::size_t>(v) % size;
         return x < end ? std::uint8_t(0xE7) : std::uint8_t(x % 0xC0);
     }},
    {"all_count_bytes",
     [](std::size_t x, std::size_t, int v) { return std::uint8_t(0xC0 + (x * 7 + v) % 0x40); }},
};

void PrintTo(const LineKind& k, std::ostream* out) {
    *out << k.name;
}

constexpr int kVariants = 72;

std::vector<std::uint8_t> lineOf(const LineKind& kind, std::size_t size, int variant) {
    std::vector<std::uint8_t> line(size);
    for (std::size_t x = 0; x < size; ++x) {
        line[x] = kind.byte(x, size, variant);
    }
    return line;
}

class PcxRle : public ::testing::TestWithParam<LineKind> {};

TEST_P(PcxRle, PacksEveryLineAsByteByByte) {
    const LineKind& kind = GetParam();
    for (std::size_t size = 1; size <= 80; ++size) {
        for (int variant = 0; variant < kVariants; ++variant) {
            const std::vector<std::uint8_t> line = lineOf(kind, size, variant);
            // Room for the bound only, so that a write past it shows under
            // the address sanitizer.
            std::vector<std::uint8_t> out(pcxRleBound(size));
            const std::uint8_t* end = packPcxRle(line.data(), size, out.data());
            out.resize(static_cast<std::size_t>(end - out.data()));
            ASSERT_EQ(out, packedByteByByte(line)) << "size " << size << ", variant " << variant;
        }
    }
}

// Rows of these lines in each channel, through the writer and the reader: the
// planes the file holds are those packed byte by byte, and the pixels come back.
TEST_P(PcxRle, WritesAndReadsImagesOfTheseLines) {
    const LineKind& kind = GetParam();
    for (int width : {1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 130}) {
        std::vector<Rgba> pixels;
        std::vector<std::uint8_t> expected;
        const auto w = static_cast<std::size_t>(width);
        const std::size_t bytesPerLine = w + (w & 1);
        for (int variant = 0; variant < kVariants; ++variant) {
            const std::vector<std::uint8_t> red = lineOf(kind, w, variant);
            const std::vector<std::uint8_t> green = lineOf(kind, w, variant + 1);
            const std::vector<std::uint8_t> blue = lineOf(kind, w, kVariants - 1 - variant);
            for (std::size_t x = 0; x < w; ++x) {
                pixels.push_back({red[x], green[x], blue[x]});
            }
            for (std::vector<std::uint8_t> plane : {red, green, blue}) {
                plane.resize(bytesPerLine, 0);  // the padding byte of odd widths
                const std::vector<std::uint8_t> packed = packedByteByByte(plane);
                expected.insert(expected.end(), packed.begin(), packed.end());
            }
        }
        const Image image = test::makeImage(width, kVariants, PixelFormat::RGB8, pixels);
        test::TempDir dir;
        const std::string path = dir.file("lines").string();
        ASSERT_TRUE(encodePcx(image, EncodeOptions{}, path, RunContext::inlineOnly()).ok());
        const std::vector<std::uint8_t> file = test::readFile(path);

        constexpr std::size_t kHeaderBytes = 128;
        ASSERT_GE(file.size(), kHeaderBytes);
        EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + kHeaderBytes, file.end()), expected)
            << "width " << width;
        auto decoded = decodePcx(MemoryFile(file), DecodeLimits{}, RunContext::inlineOnly());
        ASSERT_TRUE(decoded.ok()) << message(decoded.error());
        EXPECT_EQ(test::pixelsOf(decoded.value()), pixels) << "width " << width;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, PcxRle, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace convertimg
