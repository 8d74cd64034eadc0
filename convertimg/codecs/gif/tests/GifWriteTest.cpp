// GIF writing: colours kept exactly up to 256, a close palette beyond, holes
// where alpha is under 128, every shape down to one pixel wide, and no file
// left behind when writing fails.
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/palette/PaletteMap.h"
#include "convertimg/core/InputFile.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/testsupport/Helpers.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

// How the test image's colours are laid out.
enum class Paint {
    Scattered,  // `colours` distinct colours, every one used, in no order
    Photo,      // smooth gradients with grain: thousands of colours
};

struct GifCase {
    const char* name;
    int width, height;
    PixelFormat format;
    Paint paint;
    int colours;  // for Scattered
    bool holes;   // some pixels get alpha under 128 (RGBA only)
    bool dither;
    bool exact;      // the result must hold the very pixels written
    double minPsnr;  // otherwise
};

void PrintTo(const GifCase& c, std::ostream* out) {
    *out << c.name;
}

Image paint(const GifCase& c) {
    Image image = blankImage(c.width, c.height, c.format);
    const int channels = image.channels();
    for (int y = 0; y < c.height; ++y) {
        std::uint8_t* row = image.row(y);
        for (int x = 0; x < c.width; ++x) {
            const std::uint32_t at =
                static_cast<std::uint32_t>(y) * static_cast<std::uint32_t>(c.width) +
                static_cast<std::uint32_t>(x);
            std::uint8_t rgb[3];
            if (c.paint == Paint::Scattered) {
                // Colour (at x 7919) mod n: every one of the n colours is
                // used (7919 is prime, n at most 257) and neighbours differ.
                // Colour i is (i, 255 - i, 37 i + i / 256): no two alike.
                const std::uint32_t i = at * 7919u % static_cast<std::uint32_t>(c.colours);
                rgb[0] = static_cast<std::uint8_t>(i);
                rgb[1] = static_cast<std::uint8_t>(255 - i % 256);
                rgb[2] = static_cast<std::uint8_t>(i * 37 + i / 256);
            } else {
                const std::uint32_t grain = test::mix(at) % 9;
                rgb[0] = static_cast<std::uint8_t>((x * 200) / std::max(c.width, 1) + grain);
                rgb[1] = static_cast<std::uint8_t>((y * 180) / std::max(c.height, 1) + 30 + grain);
                rgb[2] = static_cast<std::uint8_t>(((x + y) * 120) / (c.width + c.height) + 60);
            }
            std::uint8_t* p = row + static_cast<std::size_t>(x) * channels;
            switch (c.format) {
                case PixelFormat::Gray8:
                    p[0] = rgb[0];
                    break;
                case PixelFormat::RGB8:
                    p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2];
                    break;
                case PixelFormat::RGBA8:
                    p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2];
                    // Holes of varied alpha and hidden colour, on both sides of 128.
                    p[3] = c.holes && test::mix(at + 12345) % 5 == 0
                               ? static_cast<std::uint8_t>(test::mix(at) % 256)
                               : 255;
                    break;
                default:
                    break;
            }
        }
    }
    return image;
}

const GifCase kCases[] = {
    // A big image whose 256 colours are all kept, each pixel exactly.
    {"big_exactly_256", 1500, 1000, PixelFormat::RGB8, Paint::Scattered, 256, false, false, true,
     0},
    {"big_exactly_256_dither", 1500, 1000, PixelFormat::RGB8, Paint::Scattered, 256, false, true,
     true, 0},
    // One colour more: a palette must be chosen, close to the colours.
    {"colours_257", 300, 200, PixelFormat::RGB8, Paint::Scattered, 257, false, false, false, 28},
    {"gray_256", 64, 64, PixelFormat::Gray8, Paint::Scattered, 256, false, false, true, 0},
    {"one_colour", 5, 3, PixelFormat::RGB8, Paint::Scattered, 1, false, false, true, 0},
    {"exact_with_holes", 200, 150, PixelFormat::RGBA8, Paint::Scattered, 200, true, false, true, 0},
    {"photo_with_holes", 400, 300, PixelFormat::RGBA8, Paint::Photo, 0, true, false, false, 32},
    {"photo_with_holes_dither", 400, 300, PixelFormat::RGBA8, Paint::Photo, 0, true, true, false,
     28},
    {"photo", 640, 480, PixelFormat::RGB8, Paint::Photo, 0, false, false, false, 36},
    {"column_1x3000", 1, 3000, PixelFormat::RGB8, Paint::Photo, 0, false, false, false, 36},
    {"row_3000x1", 3000, 1, PixelFormat::RGB8, Paint::Photo, 0, false, true, false, 30},
    {"row_3000x1_exact", 3000, 1, PixelFormat::RGB8, Paint::Scattered, 256, false, false, true, 0},
    {"column_1x3000_holes", 1, 3000, PixelFormat::RGBA8, Paint::Photo, 0, true, true, false, 28},
};

class GifWrite : public ::testing::TestWithParam<GifCase> {};

TEST_P(GifWrite, DecodesToTheColoursWritten) {
    const GifCase& c = GetParam();
    const Image image = paint(c);
    const std::vector<std::uint8_t> expected = test::thresholdAlpha(test::toRgba(image));
    if (c.paint == Paint::Scattered) {
        ASSERT_EQ(test::countColours(expected),
                  static_cast<std::size_t>(c.colours) + (c.holes ? 1 : 0));
    }

    test::TempDir dir;
    const std::string path = dir.file("out.gif").string();
    EncodeOptions options;
    options.dither = c.dither;
    ASSERT_TRUE(encodeGif(image, options, path, RunContext::inlineOnly()));
    const std::vector<std::uint8_t> bytes = test::readFile(path);
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");

    Result<Image> back = decodeGif(MemoryFile(bytes), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(back) << message(back.error());
    ASSERT_EQ(back.value().width, c.width);
    ASSERT_EQ(back.value().height, c.height);
    const std::vector<std::uint8_t> actual = test::hideTransparent(test::toRgba(back.value()));
    if (c.exact) {
        EXPECT_EQ(actual, expected) << test::firstDifference(actual, expected);
        return;
    }
    EXPECT_LE(test::countColours(actual), 256u);
    // Holes exactly where alpha was under 128, and nowhere else.
    std::size_t misplaced = 0;
    for (std::size_t i = 3; i < actual.size(); i += 4) {
        misplaced += actual[i] != expected[i];
    }
    EXPECT_EQ(misplaced, 0u);
    EXPECT_GE(test::psnr(actual, expected), c.minPsnr);
}

INSTANTIATE_TEST_SUITE_P(Images, GifWrite, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Bands of rows mapped by the run's free workers, dithered or not, give the
// bytes one thread writes, whether the caller maps them all through the
// scheduler or shares them with one helper or many.
TEST(GifWriteShared, BandsOnAnyNumberOfWorkersWriteTheSameBytes) {
    for (const bool dither : {false, true}) {
        // Three bands of 1 MiB of indices.
        const GifCase c{"",     1024,  3072, PixelFormat::RGB8, Paint::Photo, 0, false,
                        dither, false, 0};
        const Image image = paint(c);
        test::TempDir dir;
        EncodeOptions options;
        options.dither = dither;
        const auto alone = dir.file("alone.gif");
        ASSERT_TRUE(encodeGif(image, options, alone.string(), RunContext::inlineOnly()));
        const std::vector<std::uint8_t> expected = test::readFile(alone);
        for (const int helpers : {0, 1, 6}) {
            test::SchedulerWithHelpers workers(helpers);
            RunContext sharing(workers.get());
            const auto shared = dir.file("shared.gif");
            ASSERT_TRUE(encodeGif(image, options, shared.string(), sharing));
            EXPECT_TRUE(test::readFile(shared) == expected)
                << (dither ? "dithered, " : "") << helpers << " helpers";
        }
    }
}

// Squared error of each row of `actual` against `expected`, both RGBA.
std::vector<double> rowErrors(const std::vector<std::uint8_t>& actual,
                              const std::vector<std::uint8_t>& expected, int width) {
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(width);
    std::vector<double> errors(actual.size() / rowBytes);
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const double d = static_cast<double>(actual[i]) - static_cast<double>(expected[i]);
        errors[i / rowBytes] += d * d;
    }
    return errors;
}

// Dithered bands start with the error of rows dithered again above them: row
// by row, they keep the grain that dithering every row from the top with the
// same palette gives, where the first row of a band dithered afresh would be
// left with less.
TEST(GifWriteDither, BandsKeepTheGrainOfDitheringFromTheTop) {
    // Wide enough for bands of the fewest rows: a band starts every 64 rows.
    const GifCase c{"", 16384, 256, PixelFormat::RGB8, Paint::Photo, 0, false, true, false, 0};
    const Image image = paint(c);
    test::TempDir dir;
    const std::string path = dir.file("out.gif").string();
    EncodeOptions options;
    options.dither = true;
    ASSERT_TRUE(encodeGif(image, options, path, RunContext::inlineOnly()));
    const std::vector<std::uint8_t> bytes = test::readFile(path);
    Result<Image> back = decodeGif(MemoryFile(bytes), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(back) << message(back.error());
    const std::vector<std::uint8_t> source = test::toRgba(image);

    // The palette is the file's global colour table, after the screen descriptor.
    ASSERT_TRUE(bytes[10] & 0x80);
    const std::size_t entries = std::size_t{2} << (bytes[10] & 7);
    const std::vector<std::uint8_t> palette(bytes.begin() + 13,
                                            bytes.begin() + 13 + 3 * static_cast<long>(entries));
    const std::array<bool, 256> noneSeeThrough{};
    detail::PaletteCells cells(palette, noneSeeThrough);
    detail::PaletteMapper fromTheTop(cells, std::nullopt, true, c.width);
    std::vector<std::uint8_t> reference(source.size());
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(c.width));
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(c.width);
    for (int y = 0; y < c.height; ++y) {
        fromTheTop.mapRow(source.data() + rowBytes * static_cast<std::size_t>(y), indices.data());
        for (std::size_t x = 0; x < indices.size(); ++x) {
            std::uint8_t* p = reference.data() + rowBytes * static_cast<std::size_t>(y) + 4 * x;
            std::copy_n(palette.begin() + 3 * static_cast<long>(indices[x]), 3, p);
            p[3] = 255;
        }
    }

    const std::vector<double> banded = rowErrors(test::toRgba(back.value()), source, c.width);
    const std::vector<double> whole = rowErrors(reference, source, c.width);
    int thinner = 0;
    for (std::size_t y = 0; y < banded.size(); ++y) {
        if (banded[y] < 0.9 * whole[y] && thinner++ < 3) {
            ADD_FAILURE() << "row " << y << ": " << banded[y] << " against " << whole[y];
        }
    }
    EXPECT_EQ(thinner, 0);
}

TEST(GifWriteFailure, AFolderThatDoesNotExistGivesTheFrenchReason) {
    test::TempDir dir;
    const auto path = dir.file("missing") / "out.gif";
    const Image image = test::makePattern(8, 8, PixelFormat::RGB8);
    Status written = encodeGif(image, EncodeOptions{}, path.string(), RunContext::inlineOnly());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, ErrorCode::WriteFailed);
    EXPECT_EQ(written.error().detail, "fichier ou dossier introuvable");
}

// A file size limit stops the writes part way through the pixels, as a full
// disk would; run in a child so that the limit stays there. The reason is the
// system's, in French, and names no file (the caller names the result and
// removes what was written).
TEST(GifWriteFailure, AWriteThatFailsMidwayGivesTheFrenchReason) {
    test::TempDir dir;
    for (const bool exact : {false, true}) {
        const std::string path = dir.file(exact ? "exact.gif" : "photo.gif").string();
        const GifCase c =
            exact
                ? GifCase{"",    1500, 1000, PixelFormat::RGB8, Paint::Scattered, 256, false,
                          false, true, 0}
                : GifCase{"", 1200, 900, PixelFormat::RGB8, Paint::Photo, 0, false, true, false, 0};
        const Image image = paint(c);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG
            const rlimit limit{200000, 200000};
            setrlimit(RLIMIT_FSIZE, &limit);
            Status written = encodeGif(image, EncodeOptions{}, path, RunContext::inlineOnly());
            const bool reported = !written && written.error().code == ErrorCode::WriteFailed &&
                                  written.error().detail == "fichier trop gros";
            _exit(reported ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << (exact ? "exact palette" : "quantised");
        // The same image without the limit is larger than the limit.
        ASSERT_TRUE(encodeGif(image, EncodeOptions{}, path, RunContext::inlineOnly()));
        EXPECT_GT(std::filesystem::file_size(path), 200000u);
    }
}

TEST(GifWriteFailure, SidesOverTheFormatsLimitAreRefused) {
    test::TempDir dir;
    const std::string path = dir.file("wide.gif").string();
    const Image image = blankImage(65536, 1, PixelFormat::Gray8);
    Status written = encodeGif(image, EncodeOptions{}, path, RunContext::inlineOnly());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, ErrorCode::TooLarge);
    EXPECT_FALSE(std::filesystem::exists(path));
    const Image widest = blankImage(65535, 1, PixelFormat::Gray8);
    EXPECT_TRUE(encodeGif(widest, EncodeOptions{}, path, RunContext::inlineOnly()));
}

}  // namespace
}  // namespace convertimg
