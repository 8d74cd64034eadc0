// GIF reading hands the turning of indices into colours to the run's free
// workers, in bands of rows (in runs of rows when the indices lie under the
// pixels, in the image's own block): the pixels must be those of one thread,
// and those the file holds, for frames that fill the screen or not,
// interlaced or not, of one or two rows, with a transparent index used or only
// declared, and with an index past the palette in a late band. giflib writes the files, so that the
// reader is checked against another path than our own writer's.
#include <array>
#include <bit>
#include <filesystem>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/gif/GifDecode.h"
#include "convertimg/testsupport/Helpers.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

struct Frame {
    const char* name;
    int screenWidth;
    int screenHeight;
    int left = 0;
    int top = 0;
    int width = 0;  // 0: the screen's
    int height = 0;
    bool interlaced = false;
    int transparent = NO_TRANSPARENT_COLOR;
    bool transparentUsed = false;
    int badIndexAtRow = -1;  // a row holding an index past the 32 colours
};

void PrintTo(const Frame& f, std::ostream* out) {
    *out << f.name;
}

constexpr int kColours = 32;

std::array<std::uint8_t, 3> colourOf(int index) {
    return {static_cast<std::uint8_t>(index * 8), static_cast<std::uint8_t>(255 - index * 5),
            static_cast<std::uint8_t>(index * 97)};
}

// An index that changes along both axes, never the transparent one unless
// the frame uses it.
std::uint8_t indexAt(const Frame& f, int x, int y) {
    int index = (x / 3 + y * 7 + x * y) % kColours;
    if (index == f.transparent && !f.transparentUsed) {
        index = (index + 1) % kColours;
    }
    if (y == f.badIndexAtRow && x == 5) {
        index = 200;
    }
    return static_cast<std::uint8_t>(index);
}

int frameWidth(const Frame& f) {
    return f.width ? f.width : f.screenWidth;
}
int frameHeight(const Frame& f) {
    return f.height ? f.height : f.screenHeight;
}

int appendTo(GifFileType* gif, const GifByteType* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

std::vector<std::uint8_t> gifOf(const Frame& f) {
    std::vector<std::uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, appendTo, &error);
    EXPECT_NE(gif, nullptr);
    // Written with 256 colours, so that LZW carries 8-bit indices, then cut
    // to the 32 used below: an index past them is the file's fault.
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < kColours; ++i) {
        const auto c = colourOf(i);
        colours[static_cast<std::size_t>(i)] = {c[0], c[1], c[2]};
    }
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    EGifSetGifVersion(gif, true);
    EXPECT_EQ(EGifPutScreenDesc(gif, f.screenWidth, f.screenHeight, 8, 0, map), GIF_OK);
    if (f.transparent != NO_TRANSPARENT_COLOR) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = f.transparent;
        GifByteType extension[4];
        const auto length = EGifGCBToExtension(&gcb, extension);
        EXPECT_EQ(
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension),
            GIF_OK);
    }
    const int w = frameWidth(f);
    const int h = frameHeight(f);
    EXPECT_EQ(EGifPutImageDesc(gif, f.left, f.top, w, h, f.interlaced, nullptr), GIF_OK);
    std::vector<int> order;
    if (f.interlaced) {
        for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
            for (int y = start; y < h; y += step) {
                order.push_back(y);
            }
        }
    } else {
        for (int y = 0; y < h; ++y) {
            order.push_back(y);
        }
    }
    std::vector<GifPixelType> row(static_cast<std::size_t>(w));
    for (int y : order) {
        for (int x = 0; x < w; ++x) {
            row[static_cast<std::size_t>(x)] = indexAt(f, x, y);
        }
        EXPECT_EQ(EGifPutLine(gif, row.data(), w), GIF_OK);
    }
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    GifFreeMapObject(map);
    constexpr std::size_t kTable = 13;  // after the signature and the screen descriptor
    static_assert(kColours == 1 << 5);
    bytes[10] = static_cast<std::uint8_t>((bytes[10] & ~7) | 4);
    bytes.erase(bytes.begin() + kTable + 3 * kColours, bytes.begin() + kTable + 3 * 256);
    return bytes;
}

// The screen as RGBA, the frame drawn where it lies and the rest clear.
std::vector<std::uint8_t> expectedRgba(const Frame& f) {
    std::vector<std::uint8_t> rgba(
        static_cast<std::size_t>(f.screenWidth) * static_cast<std::size_t>(f.screenHeight) * 4, 0);
    for (int y = 0; y < frameHeight(f); ++y) {
        for (int x = 0; x < frameWidth(f); ++x) {
            const int sx = f.left + x;
            const int sy = f.top + y;
            const int index = indexAt(f, x, y);
            if (sx >= f.screenWidth || sy >= f.screenHeight || index == f.transparent) {
                continue;
            }
            const auto c = colourOf(index);
            std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(sy) * f.screenWidth + sx) * 4;
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
        }
    }
    return rgba;
}

Result<Image> decoded(const std::vector<std::uint8_t>& bytes, PieceScheduler* pieces) {
    RunContext context(pieces);
    return decodeGif(MemoryFile(bytes), DecodeLimits{}, context);
}

class GifReadShared : public ::testing::TestWithParam<Frame> {};

TEST_P(GifReadShared, HelpersGiveThePixelsOfOneThread) {
    const Frame& f = GetParam();
    const std::vector<std::uint8_t> bytes = gifOf(f);
    const auto alone = decoded(bytes, nullptr);
    test::SchedulerWithHelpers helpers(6);
    const auto helped = decoded(bytes, helpers.get());
    if (f.badIndexAtRow >= 0) {
        ASSERT_FALSE(alone);
        ASSERT_FALSE(helped);
        EXPECT_EQ(alone.error().code, ErrorCode::Corrupt);
        EXPECT_EQ(message(helped.error()), message(alone.error()));
        EXPECT_NE(message(alone.error()).find("200"), std::string::npos) << message(alone.error());
        return;
    }
    ASSERT_TRUE(alone) << message(alone.error());
    ASSERT_TRUE(helped) << message(helped.error());
    const bool clear = f.transparentUsed || f.left > 0 || f.top > 0 ||
                       frameWidth(f) < f.screenWidth || frameHeight(f) < f.screenHeight;
    EXPECT_EQ(alone.value().format, clear ? PixelFormat::RGBA8 : PixelFormat::RGB8);
    EXPECT_EQ(helped.value().format, alone.value().format);
    const auto expected = expectedRgba(f);
    const auto one = test::toRgba(alone.value());
    EXPECT_TRUE(one == expected) << test::firstDifference(one, expected);
    const auto shared = test::toRgba(helped.value());
    EXPECT_TRUE(shared == one) << test::firstDifference(shared, one);
}

// Bands hold about 2^18 pixels: 613 x 1777 makes five, the last one short.
INSTANTIATE_TEST_SUITE_P(
    Frames, GifReadShared,
    ::testing::Values(
        Frame{"fills_screen", 613, 1777}, Frame{"interlaced", 613, 1777, 0, 0, 0, 0, true},
        Frame{"interlaced_few_rows", 5000, 7, 0, 0, 0, 0, true}, Frame{"one_row", 7000, 1},
        Frame{"two_rows_transparent_used", 5000, 2, 0, 0, 0, 0, false, 3, true},
        Frame{"transparent_used", 613, 1777, 0, 0, 0, 0, false, 3, true},
        Frame{"transparent_declared_only", 613, 1777, 0, 0, 0, 0, true, 3, false},
        Frame{"transparent_past_palette", 613, 1777, 0, 0, 0, 0, false, 250, false},
        Frame{"one_column", 1, 3000},
        Frame{"offset_frame", 700, 1800, 40, 17, 613, 1777, true, 3, true},
        Frame{"bad_index_late", 613, 1777, 0, 0, 0, 0, false, NO_TRANSPARENT_COLOR, false, 1500},
        Frame{"bad_index_interlaced", 613, 1777, 0, 0, 0, 0, true, NO_TRANSPARENT_COLOR, false,
              1201}),
    [](const auto& info) { return std::string(info.param.name); });

// Colouring in place: a run of rows may only write pixels below the indices of
// the rows still to colour, or it overwrites them before they are read (which
// a test of pixels sees only when the workers happen to take the runs' bands
// out of order). The runs must also stay few: each is a wait for all workers.
TEST(GifInPlaceRuns, EachRunWritesBelowTheIndicesStillUnused) {
    for (const int channels : {3, 4}) {
        for (int height = 1; height <= 3000; ++height) {
            const std::vector<int> ends = detail::inPlaceRuns(height, channels);
            ASSERT_FALSE(ends.empty());
            ASSERT_EQ(ends.back(), height);
            if (height > 1) {
                ASSERT_EQ(ends[ends.size() - 2], height - 1) << height;
            }
            EXPECT_LE(ends.size(), 2u * std::bit_width(static_cast<unsigned>(height)) + 2)
                << height;
            int done = 0;
            for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
                ASSERT_GT(ends[k], done) << height;
                // In bytes of a row: pixels written up to channels * end, indices
                // unused from (channels - 1) * height + done on.
                ASSERT_LE(channels * ends[k], (channels - 1) * height + done)
                    << "channels " << channels << ", height " << height << ", run " << k;
                done = ends[k];
            }
        }
    }
}

// Every GIF of the shared suites, sound or broken, reads the same with helpers.
TEST(GifReadSharedSuites, EverySuiteFileReadsTheSameWithHelpers) {
    const std::filesystem::path root = test::suitesRoot();
    if (root.empty()) {
        GTEST_SKIP() << "the shared test suites are not beside the clone";
    }
    test::SchedulerWithHelpers helpers(6);
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "gif")) {
        if (entry.path().extension() != ".gif") {
            continue;
        }
        ++files;
        const std::vector<std::uint8_t> bytes = test::readFile(entry.path());
        const auto alone = decoded(bytes, nullptr);
        const auto helped = decoded(bytes, helpers.get());
        ASSERT_EQ(bool(helped), bool(alone)) << entry.path();
        if (!alone) {
            EXPECT_EQ(message(helped.error()), message(alone.error())) << entry.path();
            continue;
        }
        EXPECT_EQ(helped.value().format, alone.value().format) << entry.path();
        EXPECT_TRUE(test::toRgba(helped.value()) == test::toRgba(alone.value())) << entry.path();
    }
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace convertimg
