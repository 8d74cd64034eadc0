// Our PNG writer: rows filtered by choice, strips deflated apart and joined into
// one zlib stream. Checked against readers that share none of its code: zlib
// for the joined deflate stream, libpng for the files.
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/png/DeflateJoin.h"
#include "convertimg/codecs/png/PngEncode.h"
#include "convertimg/codecs/png/PngFilter.h"
#include "convertimg/codecs/png/tests/PngReference.h"
#include "convertimg/testsupport/Helpers.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

using test::decodeWithLibpng;
using test::readFile;
using test::TempDir;

// The generator's output sequence is fixed by the C++ standard, so a seed gives the same bytes on
// every platform and a failing case can be repeated. Bytes with no pattern leave deflate nothing
// to shorten.
std::vector<std::uint8_t> noise(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

// One sentence repeated from its start until n bytes are filled, cut wherever n falls. The period
// is far shorter than deflate's 32 KiB window, so a long run becomes back references almost
// throughout.
std::vector<std::uint8_t> text(std::size_t n) {
    const std::string line = "Les fichiers convertis sont rangés dans le dossier choisi. ";
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>(line[i % line.size()]);
    }
    return bytes;
}

// A bare deflate stream, with neither zlib header nor checksum, made by a compressor of its own.
// No back reference can therefore reach into an earlier piece, which is what lets separately
// deflated pieces stand one after the other.
std::vector<std::uint8_t> rawDeflate(const std::vector<std::uint8_t>& data, int level) {
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> c(
        libdeflate_alloc_compressor(level), &libdeflate_free_compressor);
    // The bound is the worst case for this size, so the compressor cannot run out of room and
    // return 0. The second resize then cuts the buffer to the bytes really written.
    std::vector<std::uint8_t> out(libdeflate_deflate_compress_bound(c.get(), data.size()));
    out.resize(
        libdeflate_deflate_compress(c.get(), data.data(), data.size(), out.data(), out.size()));
    return out;
}

// Inflates a raw deflate stream with zlib; empty optional when zlib refuses it.
std::optional<std::vector<std::uint8_t>> inflateWithZlib(const std::vector<std::uint8_t>& stream,
                                                         std::size_t expected) {
    z_stream z{};
    // Negative window bits tell zlib to expect raw deflate, with no header or checksum; 15 is the
    // full 32 KiB window. With a positive value zlib would refuse these streams at their first
    // bytes.
    if (inflateInit2(&z, -15) != Z_OK) {
        return std::nullopt;
    }
    // The 16 spare bytes let a stream that yields slightly too much show up as a longer result,
    // which the caller's comparison then catches.
    std::vector<std::uint8_t> out(expected + 16);
    // zlib declares next_in without const unless told otherwise, but inflate only reads through
    // it.
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // The whole input and all the room for output are there from the start, so a single call must
    // reach the final block. Any result but Z_STREAM_END means a damaged or unfinished stream, or
    // one that overflows the buffer.
    const int result = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    // zlib stops at the first block marked final. If a piece in the middle kept that mark, inflate
    // would report success with the later pieces unread; input left over is the sign of it.
    const bool wholeStream = z.avail_in == 0;
    inflateEnd(&z);
    if (result != Z_STREAM_END || !wholeStream) {
        return std::nullopt;
    }
    return out;
}

struct JoinCase {
    const char* name;
    std::vector<std::uint8_t> data;
    // Bytes of data in each piece before compression; the last piece takes what remains. It must
    // not be 0, or the loop that cuts the pieces would never advance.
    std::size_t pieceBytes;
    int level;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of JoinCase.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const JoinCase& c, std::ostream* out) {
    *out << c.name;
}

class DeflateJoinTest : public ::testing::TestWithParam<JoinCase> {};

// Noise gives stored blocks, short text fixed codes, long text dynamic codes;
// the piece sizes put the end of the final blocks at every bit of a byte.
TEST_P(DeflateJoinTest, JoinedPiecesInflateToTheWhole) {
    const JoinCase& c = GetParam();
    std::vector<std::uint8_t> joined;
    for (std::size_t at = 0; at < c.data.size(); at += c.pieceBytes) {
        const std::size_t n = std::min(c.pieceBytes, c.data.size() - at);
        const std::vector<std::uint8_t> piece(c.data.begin() + static_cast<std::ptrdiff_t>(at),
                                              c.data.begin() + static_cast<std::ptrdiff_t>(at + n));
        const std::vector<std::uint8_t> stream = rawDeflate(piece, c.level);
        // Every piece but the last must lose its end-of-stream mark and finish on a byte boundary,
        // because the next one is appended as whole bytes. The last goes in untouched: its final
        // block ends the joined stream. With 200,000 bytes in pieces of 70,000, two pieces pass
        // through appendJoinable and the remaining 60,000 bytes are appended as they are.
        if (at + n < c.data.size()) {
            ASSERT_TRUE(detail::appendJoinable(joined, stream)) << "piece at " << at;
        } else {
            joined.insert(joined.end(), stream.begin(), stream.end());
        }
    }
    const auto inflated = inflateWithZlib(joined, c.data.size());
    ASSERT_TRUE(inflated.has_value());
    EXPECT_TRUE(*inflated == c.data);
}

std::vector<JoinCase> joinCases() {
    std::vector<JoinCase> cases = {
        {"noise_stored", noise(200'000, 1), 70'000, 6},
        {"text_dynamic", text(300'000), 100'000, 6},
        {"text_fast", text(300'000), 65'536, 1},
        {"text_best", text(100'000), 30'000, 12},
        {"mixed",
         [] {
             // With pieces of 40,000 bytes, the second runs from 40,000 to 80,000 and crosses from
             // noise to text at 50,000, so one piece holds both kinds of content.
             auto a = noise(50'000, 2);
             auto b = text(80'000);
             a.insert(a.end(), b.begin(), b.end());
             return a;
         }(),
         40'000, 6},
    };
    // Tiny pieces: fixed-code blocks ending at each bit position.
    for (std::size_t size = 1; size <= 9; ++size) {
        // Each size gives seven pieces: six joins and a last piece. Size 9, for instance, cuts 63
        // bytes into seven pieces of 9.
        cases.push_back({"tiny", text(size * 7), size, 6});
    }
    return cases;
}

// gtest wants unique names and the tiny cases share one, so the index is added: they become tiny_5
// to tiny_13.
INSTANTIATE_TEST_SUITE_P(Streams, DeflateJoinTest, ::testing::ValuesIn(joinCases()),
                         [](const auto& info) {
                             return std::string(info.param.name) + "_" + std::to_string(info.index);
                         });

TEST(DeflateJoin, MalformedStreamsAreRefused) {
    // Half of this valid stream ends before its final block is complete. In the hand-made ones the
    // low bit of the first byte is the final mark and the next two bits the block type: 0x07 is
    // final with type 3, 0x01 final and stored. A stored block then gives its length and the
    // complement of it, low byte first, so a length of 5 needs FA FF.
    const std::vector<std::uint8_t> whole = rawDeflate(text(50'000), 6);
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)},
        {0x07},                               // block type 3 does not exist
        {0x01, 0x05, 0x00, 0x00},             // stored block whose length check fails
        {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a'},  // stored block cut short
    };
    for (const auto& stream : bad) {
        std::vector<std::uint8_t> out;
        EXPECT_FALSE(detail::findFinalBlock(stream).has_value()) << stream.size() << " bytes";
        EXPECT_FALSE(detail::appendJoinable(out, stream));
    }
}

// The checksum of a whole from those of its two parts, against zlib's of the
// whole: empty parts, parts longer than the modulus, sums near it.
TEST(DeflateJoin, Adler32OfPartsCombines) {
    const std::vector<std::uint8_t> data = noise(200'000, 5);
    const std::vector<std::uint8_t> ones(140'000, 0xFF);
    // Points at the bytes rather than holding them, so that the list of splits does not copy a
    // large vector for each entry.
    struct Split {
        const std::vector<std::uint8_t>* bytes;
        std::size_t at;
    };
    // Splits at 0 and at 200,000 leave one part empty, whose Adler-32 is 1, not 0. The length of
    // the second part is needed because the low sum of the first counts again in the high sum for
    // each byte that follows. For the bytes 2 and 3 the parts have sums (3, 3) and (4, 4); the
    // whole has low 3 + 4 - 1 = 6 and high 3 + 4 + 1 * (3 - 1) = 9.
    for (const Split& split :
         {Split{&data, 0}, Split{&data, 1}, Split{&data, 65'521}, Split{&data, 131'042},
          Split{&data, 200'000}, Split{&ones, 70'000}, Split{&ones, 5'552}}) {
        const auto& b = *split.bytes;
        const auto whole =
            static_cast<std::uint32_t>(adler32(1, b.data(), static_cast<uInt>(b.size())));
        const auto first =
            static_cast<std::uint32_t>(adler32(1, b.data(), static_cast<uInt>(split.at)));
        const auto second = static_cast<std::uint32_t>(
            adler32(1, b.data() + split.at, static_cast<uInt>(b.size() - split.at)));
        EXPECT_EQ(detail::adler32Combine(first, second, b.size() - split.at), whole)
            << "split at " << split.at << " of " << b.size();
    }
}

struct FilterCase {
    const char* name;
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> previous;  // empty: first row
    // Bytes per pixel, the distance back to the left neighbour that Sub, Average and Paeth use.
    // Before the row's first pixel that neighbour counts as 0.
    int bpp;
    detail::PngFilter expected;
};

void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << c.name;
}

class PngFilterChoiceTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(PngFilterChoiceTest, PicksTheCheapestFilter) {
    const FilterCase& c = GetParam();
    // The output has one byte more than the row, for the filter type that PNG puts in front of it.
    // The scratch space is four times the row.
    std::vector<std::uint8_t> out(c.row.size() + 1), scratch(4 * c.row.size());
    const auto chosen =
        detail::filterPngRow(c.row.data(), c.previous.empty() ? nullptr : c.previous.data(),
                             c.row.size(), c.bpp, out.data(), scratch.data());
    // The returned filter and the type byte must agree, since a decoder sees only the byte. The
    // filtered bytes themselves are checked by PngWriteTest, through libpng.
    EXPECT_EQ(chosen, c.expected);
    EXPECT_EQ(out[0], static_cast<std::uint8_t>(c.expected));
}

// Values wrap at 256: with a step of 37 the eighth is 259, stored as 3. PNG filters also subtract
// modulo 256, so the difference between neighbours stays the same across the wrap.
std::vector<std::uint8_t> ramp(int n, int step) {
    std::vector<std::uint8_t> r(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        r[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * step);
    }
    return r;
}

// Some cases also fix how ties fall. A row of zeros is all zeros under None and Sub alike, and
// None is expected; on a first row Paeth predicts the same as Sub, and Sub is expected; a copy of
// the row above is all zeros under Up and Paeth, and Up is expected. In edge_paeth, the residuals
// taken as signed and added by size come to 60 for Paeth, 90 for Sub, 165 for Average, 240 for Up
// and 360 for None.
const FilterCase kFilterCases[] = {
    {"zeros_none", std::vector<std::uint8_t>(24, 0), ramp(24, 5), 3, detail::PngFilter::None},
    {"ramp_sub_first_row", ramp(24, 3), {}, 1, detail::PngFilter::Sub},
    {"same_as_above_up", ramp(24, 37), ramp(24, 37), 3, detail::PngFilter::Up},
    // Each byte the mean of its left neighbour and the one above.
    {"mean_of_left_and_up_average",
     {100, 150, 175, 187, 193, 196},
     {200, 200, 200, 200, 200, 200},
     1,
     detail::PngFilter::Average},
    // An edge that runs down the left part and across the right part.
    {"edge_paeth",
     {60, 60, 60, 60, 30, 30, 30, 30},
     {60, 60, 60, 60, 90, 90, 90, 90},
     1,
     detail::PngFilter::Paeth},
    {"ramp_sub_rgb", ramp(30, 1), std::vector<std::uint8_t>(30, 128), 3, detail::PngFilter::Sub},
};

INSTANTIATE_TEST_SUITE_P(Rows, PngFilterChoiceTest, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows where each filter wins somewhere: flat bands, ramps, copies, noise.
Image mixedContent(int width, int height, PixelFormat format, bool bottomUp) {
    Image image = test::makePattern(width, height, format, bottomUp);
    std::mt19937 random(7);
    const int c = image.channels();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.row(y);
        switch (y % 4) {
            case 0:
                for (int i = 0; i < width * c; ++i) {
                    row[i] = static_cast<std::uint8_t>(random());
                }
                break;
            case 1:
                if (y > 0) {
                    // Repeats the noise written one step earlier, which only the row above can
                    // predict. Rows must therefore be filled in rising order of y.
                    std::copy_n(image.row(y - 1), width * c, row);
                }
                break;
            case 2:
                // The fill covers every channel, alpha included, so in formats with alpha these
                // rows also carry varying transparency.
                std::fill_n(row, width * c, static_cast<std::uint8_t>(y));
                break;
            default:
                break;  // the smooth pattern
        }
    }
    return image;
}

struct WriteCase {
    const char* name;
    int width;
    int height;
    PixelFormat format;
    bool bottomUp;
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

class PngWriteTest : public ::testing::TestWithParam<WriteCase> {};

// Read back by libpng (an independent decoder) and by our own decoder.
TEST_P(PngWriteTest, LibpngReadsBackEveryPixel) {
    const WriteCase& c = GetParam();
    const Image image = mixedContent(c.width, c.height, c.format, c.bottomUp);
    TempDir dir;
    const auto path = dir.file("out.png");
    ASSERT_TRUE(encodePng(image, EncodeOptions{}, path.string(), RunContext::inlineOnly()));

    const std::vector<std::uint8_t> bytes = readFile(path);
    const auto reference = decodeWithLibpng(bytes);
    ASSERT_TRUE(reference.has_value()) << "libpng refused the file";
    EXPECT_EQ(reference->width, c.width);
    EXPECT_EQ(reference->height, c.height);
    // Both sides are brought to RGBA, so one comparison serves gray, BGR and bottom-up images
    // alike.
    const std::vector<std::uint8_t> expected = test::toRgba(image);
    EXPECT_TRUE(reference->rgba == expected) << test::firstDifference(reference->rgba, expected);

    // Our own decoder comes second: on its own, it could share a mistaken idea of the format with
    // the writer and hide it.
    const auto own = decodePng(MemoryFile(bytes), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(own) << message(own.error());
    EXPECT_TRUE(test::toRgba(own.value()) == expected);
}

// Images of more than one strip (about 1 MiB of filtered rows each) included.
const WriteCase kWriteCases[] = {
    {"one_pixel_gray", 1, 1, PixelFormat::Gray8, false},
    {"gray_alpha", 37, 21, PixelFormat::GrayAlpha8, false},
    {"rgb_several_strips", 640, 1400, PixelFormat::RGB8, false},
    {"bgr_bottom_up_several_strips", 1001, 700, PixelFormat::BGR8, true},
    {"rgba", 333, 257, PixelFormat::RGBA8, false},
    {"bgra_several_strips", 512, 1100, PixelFormat::BGRA8, false},
    {"one_row_wider_than_a_strip", 100'000, 3, PixelFormat::RGB8, false},
};

INSTANTIATE_TEST_SUITE_P(Layouts, PngWriteTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Strips filtered and deflated by several workers: the same bytes as written
// alone, read back by libpng. Photographic content, so that the pieces differ
// in length; images of one strip, of just enough strips to be shared, of
// many; one row; a palette image, whose rows are packed before filtering.
struct SharedCase {
    const char* name;
    int width;
    int height;
    PixelFormat format;
    bool bottomUp;
    bool fewColours;
};

void PrintTo(const SharedCase& c, std::ostream* out) {
    *out << c.name;
}

class PngSharedTest : public ::testing::TestWithParam<SharedCase> {};

TEST_P(PngSharedTest, HelpersWriteTheSameFile) {
    const SharedCase& c = GetParam();
    Image image = mixedContent(c.width, c.height, c.format, c.bottomUp);
    // Keeping the top two bits leaves each channel the values 0, 64, 128 and 192, so an RGB image
    // has at most 4 * 4 * 4 = 64 colours and fits a palette. The loop also masks the row padding,
    // which holds no pixels.
    if (c.fewColours) {
        for (int y = 0; y < image.height; ++y) {
            for (std::size_t x = 0; x < image.stride; ++x) {
                image.row(y)[x] &= 0xC0;
            }
        }
    }
    TempDir dir;
    const auto alone = dir.file("alone.png");
    ASSERT_TRUE(encodePng(image, EncodeOptions{}, alone.string(), RunContext::inlineOnly()));

    // The context is built on the scheduler inside helpers, so helpers is declared first and
    // destroyed last.
    test::SchedulerWithHelpers helpers(5);
    RunContext shared(helpers.get());
    const auto helped = dir.file("helped.png");
    ASSERT_TRUE(encodePng(image, EncodeOptions{}, helped.string(), shared));

    const std::vector<std::uint8_t> bytes = readFile(helped);
    // Equal bytes mean that the cutting and joining do not depend on who does the work. The libpng
    // check below then holds for both files.
    EXPECT_TRUE(bytes == readFile(alone));
    const auto reference = decodeWithLibpng(bytes);
    ASSERT_TRUE(reference.has_value()) << "libpng refused the file";
    EXPECT_TRUE(reference->rgba == test::toRgba(image));
}

// A strip is about 256 KiB of filtered rows; 8 strips are shared, fewer not.
const SharedCase kSharedCases[] = {
    {"one_strip", 300, 200, PixelFormat::RGB8, false, false},
    {"seven_strips", 1000, 610, PixelFormat::RGB8, false, false},
    {"eight_strips", 1000, 700, PixelFormat::RGB8, false, false},
    {"many_strips_bgr_bottom_up", 901, 1501, PixelFormat::BGR8, true, false},
    {"many_strips_rgba_odd_width", 777, 1333, PixelFormat::RGBA8, false, false},
    {"one_row", 400'000, 1, PixelFormat::RGB8, false, false},
    {"palette", 1203, 1601, PixelFormat::RGB8, false, true},
};

// The cases of seven and eight strips sit close to the limit. A filtered row takes 3 * 1000 + 1 =
// 3001 bytes: 610 rows make 1,830,610, just under 7 * 262,144 = 1,835,008, and 700 rows make
// 2,100,700, just over 8 * 262,144 = 2,097,152. A change of strip size moves these cases, and
// their dimensions must follow.
INSTANTIATE_TEST_SUITE_P(Shapes, PngSharedTest, ::testing::ValuesIn(kSharedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngWrite, IccProfileIsKept) {
    Image image = test::makePattern(40, 30, PixelFormat::RGB8);
    image.icc = test::fakeIccProfile(3000);
    TempDir dir;
    const auto path = dir.file("icc.png");
    ASSERT_TRUE(encodePng(image, EncodeOptions{}, path.string(), RunContext::inlineOnly()));
    // The bytes read from the file are a temporary that lasts only to the end of this statement,
    // so the decoded image must not refer to them afterwards.
    const auto back =
        decodePng(MemoryFile(readFile(path)), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(back) << message(back.error());
    EXPECT_TRUE(back.value().icc == image.icc);
}

TEST(PngWrite, UnwritablePathFailsAndLeavesNothing) {
    TempDir dir;
    // The folder is never created, so the path is valid in form but cannot be opened for writing.
    // The last check would also catch a writer that creates missing folders by itself.
    const auto path = dir.file("missing-folder") / "out.png";
    const auto written = encodePng(test::makePattern(8, 8, PixelFormat::RGB8), EncodeOptions{},
                                   path.string(), RunContext::inlineOnly());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, ErrorCode::WriteFailed);
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace convertimg
