// The writers at the largest size their headers hold and one pixel over: the
// largest reads back whole through our own reader, one over is refused before
// anything is written. Every writer of the registry whose limit a test image
// can reach.
#include <filesystem>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/testsupport/Cases.h"
#include "convertimg/testsupport/Formats.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

// Four images per selected writer probe its limits: the widest and the tallest it accepts, and one
// pixel more in either direction. The cases are built from the writers' facts before the tests
// run, and one test body serves both outcomes, with the flag choosing between them. A refusal is
// checked by its code, its message and the absence of a file; an accepted image is read back for
// its size and, for exact writers, its pixels.
struct SizeCase {
    std::string name;
    test::Writer writer;
    int width;
    int height;
    bool fits;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name << " " << c.width << " x " << c.height;
}

std::vector<SizeCase> sizeCases() {
    std::vector<SizeCase> cases;
    for (const test::Writer& w :
         test::writersWhere([](const test::WriterFacts& f) { return f.maxWidth > 0; })) {
        // A writer without facts still gets cases, of placeholder size, so that the assertion in
        // the test names it instead of a null pointer being read here.
        const int wide = w.facts ? w.facts->maxWidth : 1;
        const int tall = w.facts ? w.facts->maxHeight : 1;
        // The other side stays at one pixel to keep the images small: a limit of 65535 gives 65535
        // x 1 and 65536 x 1.
        cases.push_back({w.name + "_widest", w, wide, 1, true});
        cases.push_back({w.name + "_one_wider", w, wide + 1, 1, false});
        cases.push_back({w.name + "_tallest", w, 1, tall, true});
        cases.push_back({w.name + "_one_taller", w, 1, tall + 1, false});
    }
    return cases;
}

class WriterLimit : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WriterLimit, LargestFitsOneMoreIsRefused) {
    const SizeCase& c = GetParam();
    ASSERT_NE(c.writer.facts, nullptr) << "no facts for " << c.writer.name;
    const Image image = test::makePattern(c.width, c.height, PixelFormat::RGB8);
    test::TempDir dir;
    const auto path = dir.file("out" + std::string(c.writer.extension));
    const Status written =
        c.writer.encode(image, EncodeOptions{}, path.string(), RunContext::inlineOnly());
    if (!c.fits) {
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().code, ErrorCode::TooLarge);
        EXPECT_NE(message(written.error()).find("limité"), std::string::npos)
            << message(written.error());
        // The limit has to be checked before the output is opened, or an empty file would be left
        // behind.
        EXPECT_FALSE(std::filesystem::exists(path));
        return;
    }
    ASSERT_TRUE(written) << message(written.error());
    // Reading goes through the reader registered for the path, not one named in the case.
    const ReadFormat* reader = test::readerOf(path);
    ASSERT_NE(reader, nullptr);
    const auto read =
        reader->decode(MemoryFile(test::readFile(path)), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(read) << message(read.error());
    EXPECT_EQ(read.value().width, c.width);
    EXPECT_EQ(read.value().height, c.height);
    // Writers of other fidelity are held to the size alone, since their pixels may differ.
    if (c.writer.facts->fidelity == test::Fidelity::Exact) {
        const auto expected = test::toRgba(image);
        const auto actual = test::toRgba(read.value());
        EXPECT_EQ(actual, expected) << test::firstDifference(actual, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterLimit, ::testing::ValuesIn(sizeCases()), test::CaseName{});

}  // namespace
}  // namespace convertimg
