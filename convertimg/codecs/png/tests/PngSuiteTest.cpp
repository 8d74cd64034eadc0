// Every PngSuite file decodes to libpng's pixels, or is refused when its name
// starts with "x" (the suite's corrupt files).
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/png/tests/PngReference.h"
#include "convertimg/testsupport/FrenchText.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

namespace fs = std::filesystem;

// Gives an empty list when there is no suites root, which the caller turns into a skip. Sorted
// because directory_iterator promises no order, and failures should come in the same order on
// every machine.
std::vector<fs::path> suiteFiles() {
    std::vector<fs::path> files;
    const fs::path root = test::suitesRoot();
    if (root.empty()) {
        return files;
    }
    for (const auto& entry : fs::directory_iterator(root / "pngsuite")) {
        if (entry.path().extension() == ".png") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(PngSuite, MatchesLibpngOrIsRefusedWhenCorrupt) {
    const auto files = suiteFiles();
    if (files.empty()) {
        GTEST_SKIP() << "the shared test suites are not beside the clone";
    }
    int decoded = 0, refused = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const auto bytes = test::readFile(path);
        Result<Image> ours = decodePng(MemoryFile(bytes), DecodeLimits{}, RunContext::inlineOnly());
        // front() needs a non-empty name, which the ".png" extension guarantees.
        if (path.filename().string().front() == 'x') {
            // An ASSERT ends the whole test, not just this file, so the counts at the end are
            // checked only when the loop has run through.
            ASSERT_FALSE(ours) << "a corrupt file was decoded";
            EXPECT_FALSE(message(ours.error()).empty());
            EXPECT_EQ(test::englishWordIn(message(ours.error())), "") << message(ours.error());
            ++refused;
            continue;
        }
        ASSERT_TRUE(ours) << message(ours.error());
        const auto reference = test::decodeWithLibpng(bytes);
        ASSERT_TRUE(reference) << "libpng refuses a file the suite calls valid";
        // Sizes are compared first, so that a mismatch is reported as such and not as a pixel
        // difference.
        ASSERT_EQ(ours.value().width, reference->width);
        ASSERT_EQ(ours.value().height, reference->height);
        // Our image may be gray or RGB, while the reference has four channels throughout, so ours
        // is widened before comparing.
        const auto rgba = test::toRgba(ours.value());
        EXPECT_EQ(rgba, reference->rgba) << test::firstDifference(rgba, reference->rgba);
        ++decoded;
    }
    // The suite's own split: 161 valid files and 14 corrupt ones.
    EXPECT_EQ(decoded, 161);
    // Without these counts, a suite with files missing would pass unnoticed.
    EXPECT_EQ(refused, 14);
}

// The comparison with libpng widens to RGBA first and so cannot see a gray file returned as RGB.
// This test checks the format itself.
TEST(PngSuite, KeepsGrayAndAlphaWhereTheFileHasThem) {
    const fs::path root = test::suitesRoot();
    if (root.empty()) {
        GTEST_SKIP() << "the shared test suites are not beside the clone";
    }
    struct Case {
        const char* file;
        PixelFormat format;
    };
    // The pairs cover the choices of format: 16-bit samples come out as 8-bit, a palette without
    // transparency as RGB8, and gray or RGB gains an alpha channel when the file carries
    // transparency, as in tbbn0g04 and tbrn2c08.
    const Case cases[] = {
        {"basn0g01.png", PixelFormat::Gray8},      {"basn0g16.png", PixelFormat::Gray8},
        {"basn4a08.png", PixelFormat::GrayAlpha8}, {"tbbn0g04.png", PixelFormat::GrayAlpha8},
        {"basn2c16.png", PixelFormat::RGB8},       {"basn3p08.png", PixelFormat::RGB8},
        {"tbrn2c08.png", PixelFormat::RGBA8},      {"basi6a16.png", PixelFormat::RGBA8},
    };
    for (const auto& c : cases) {
        Result<Image> image = decodePng(MemoryFile(test::readFile(root / "pngsuite" / c.file)),
                                        DecodeLimits{}, RunContext::inlineOnly());
        ASSERT_TRUE(image) << c.file;
        EXPECT_EQ(image.value().format, c.format) << c.file;
    }
}

}  // namespace
}  // namespace convertimg
