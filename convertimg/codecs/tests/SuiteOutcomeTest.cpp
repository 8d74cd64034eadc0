// The GIF, JPEG and TIFF suites: each file ends as its table says (decoded,
// refused with a clear error, or either), and the tables cover every file.
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/testsupport/FrenchText.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

namespace fs = std::filesystem;

// Two kinds of check run the real decoders over folders of shared test files. The parameterized
// test walks a suite's folder, looks each accepted file up in that suite's table by its path
// relative to the folder, compares the decoder's result with the outcome found there, then goes
// through the table for rows whose file was not met. The GIF test reads the suite's .conf files,
// takes the first frame they name and compares its pixels with ours, using the same table to pass
// over files not marked "decode". Both skip when the suites' root is empty.
struct Suite {
    const char* folder;
    DecodeFn decode;
    bool (*isImage)(const fs::path&);
};

// GoogleTest calls this to print the parameter; without it a failure would show the struct's raw
// bytes.
void PrintTo(const Suite& c, std::ostream* out) {
    *out << c.folder;
}

// The comparison is case-sensitive: "a.GIF" is passed over, and a table row for it would then be
// reported as not in the suite.
bool isGif(const fs::path& p) {
    return p.extension() == ".gif";
}
bool isJpeg(const fs::path& p) {
    return p.extension() == ".jpg" || p.extension() == ".jpeg";
}
// Below a fuzz_images folder a file counts whatever its extension. The slashes on both sides make
// a folder match, not a file name that contains the word.
bool isTiff(const fs::path& p) {
    return p.extension() == ".tif" || p.extension() == ".tiff" ||
           p.string().find("/fuzz_images/") != std::string::npos;
}

// The folder also names the table ("gif" reads gif.tsv) and the test case, so it has to stay
// within letters, digits and underscores.
const Suite kSuites[] = {
    {"gif", decodeGif, isGif},
    {"jpeg", decodeJpeg, isJpeg},
    {"tiff", decodeTiff, isTiff},
};

struct Row {
    // One of "decode", "reject" or "either"; another word fails the test of the file it stands
    // for.
    std::string outcome;
    std::string why;
};

// Rows are "path, tab, outcome, tab, reason". A table that can't be opened gives an empty map,
// which the callers have to notice themselves.
std::map<std::string, Row> readTable(const std::string& name) {
    std::map<std::string, Row> rows;
    std::ifstream in(fs::path(CONVERTIMG_TESTDATA) / "suites" / (name + ".tsv"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string path;
        Row row;
        std::getline(fields, path, '\t');
        // On a line without tabs the path takes the whole text and the outcome stays empty, which
        // matches none of the accepted words.
        std::getline(fields, row.outcome, '\t');
        // No delimiter here: the reason runs to the end of the line, further tabs included.
        std::getline(fields, row.why);
        // When a path is listed twice, the later row replaces the earlier one.
        rows[path] = row;
    }
    return rows;
}

class SuiteOutcome : public ::testing::TestWithParam<Suite> {};

TEST_P(SuiteOutcome, EveryFileEndsAsItsTableSays) {
    const Suite& suite = GetParam();
    const fs::path root = test::suitesRoot();
    if (root.empty()) {
        GTEST_SKIP() << "the shared test suites are not beside the clone";
    }
    const auto table = readTable(suite.folder);
    // Stops at once on a missing table, rather than blaming the first file for having no row.
    ASSERT_FALSE(table.empty());

    std::set<std::string> seen;
    for (const auto& entry : fs::recursive_directory_iterator(root / suite.folder)) {
        if (!entry.is_regular_file() || !suite.isImage(entry.path())) {
            continue;
        }
        // Subfolders stay in the name, so files of the same name in two folders have separate
        // rows.
        const std::string name = fs::relative(entry.path(), root / suite.folder).string();
        seen.insert(name);
        SCOPED_TRACE(name);
        const auto row = table.find(name);
        // Has to end the test, since the row is dereferenced below; the files after this one are
        // then not visited.
        ASSERT_NE(row, table.end()) << "file missing from the table";
        Result<Image> image = suite.decode(MemoryFile(test::readFile(entry.path())), DecodeLimits{},
                                           RunContext::inlineOnly());
        const std::string& outcome = row->second.outcome;
        if (outcome == "decode") {
            ASSERT_TRUE(image) << message(image.error());
            EXPECT_GT(image.value().width, 0);
            EXPECT_GT(image.value().height, 0);
            // The pixel buffer must hold exactly the rows that stride and height announce, with
            // nothing missing or left over.
            EXPECT_EQ(image.value().pixels.size(),
                      image.value().stride * static_cast<std::size_t>(image.value().height));
        } else if (outcome == "reject") {
            ASSERT_FALSE(image) << "expected refusal: " << row->second.why;
        } else {
            // Catches a misspelled outcome, which would otherwise let the file pass unchecked.
            ASSERT_EQ(outcome, "either");
        }
        // Covers "either" files that were refused too: the detail needs more than three
        // characters, and the full message must hold no word that the English detector finds.
        if (!image) {
            EXPECT_GT(image.error().detail.size(), 3u) << "refusal without a reason";
            EXPECT_EQ(test::englishWordIn(message(image.error())), "") << message(image.error());
        }
    }
    // The reverse direction: a row whose file was removed, renamed or passed over by the suite's
    // filter fails here.
    for (const auto& [name, row] : table) {
        EXPECT_TRUE(seen.count(name)) << name << " not in the suite";
    }
}

INSTANTIATE_TEST_SUITE_P(Suites, SuiteOutcome, ::testing::ValuesIn(kSuites),
                         [](const ::testing::TestParamInfo<Suite>& info) {
                             return std::string(info.param.folder);
                         });

// Files whose first shown frame stacks several images with no delay between
// them; the converter takes the first image alone.
const std::set<std::string> kStackedFirstFrames = {"dispose-restore-previous.gif", "high-color.gif",
                                                   "images-combine.gif", "images-overlap.gif"};

// The GIF suite with expected frames: the first frame as a viewer shows it.
std::map<std::string, std::string> readConf(const fs::path& path) {
    // Keys are flattened to "section.key": under "[config]", the line "input = a.gif" is stored as
    // "config.input" with the value "a.gif".
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.size() > 2 && line.front() == '[') {
            // For "[config]" the bracket is found at 7, so 6 characters are taken from position 1.
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        // The first " = ", spaces included, splits the line; a later one stays in the value.
        const auto eq = line.find(" = ");
        if (eq != std::string::npos) {
            values[section + "." + line.substr(0, eq)] = line.substr(eq + 3);
        }
    }
    return values;
}

TEST(GifFirstFrame, MatchesTheSuitesExpectedPixels) {
    const fs::path root = test::suitesRoot();
    if (root.empty()) {
        GTEST_SKIP() << "the shared test suites are not beside the clone";
    }
    const fs::path dir = root / "gif" / "pygif-test-suite";
    const auto table = readTable("gif");
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".conf") {
            continue;
        }
        const auto conf = readConf(entry.path());
        const std::string input = conf.count("config.input") ? conf.at("config.input") : "";
        const std::string frames = conf.count("config.frames") ? conf.at("config.frames") : "";
        const auto row = table.find("pygif-test-suite/" + input);
        // The end check comes before the row is dereferenced, so the order of these conditions
        // matters.
        if (frames.empty() || row == table.end() || row->second.outcome != "decode" ||
            kStackedFirstFrames.count(input)) {
            continue;
        }
        SCOPED_TRACE(input);
        // "a,b" gives "a"; without a comma the search returns npos and the whole text is kept.
        const std::string first = frames.substr(0, frames.find(','));
        Result<Image> ours = decodeGif(MemoryFile(test::readFile(dir / input)), DecodeLimits{},
                                       RunContext::inlineOnly());
        ASSERT_TRUE(ours) << message(ours.error());
        std::vector<std::uint8_t> expected;
        // Used as stored, so the file must have the byte layout that toRgba gives: four bytes per
        // pixel.
        if (conf.count(first + ".pixels")) {
            expected = test::readFile(dir / conf.at(first + ".pixels"));
        } else if (conf.count(first + ".image")) {
            // The reference goes through our own PNG decoder, so a mismatch can come from that
            // side as well.
            Result<Image> png =
                decodePng(MemoryFile(test::readFile(dir / conf.at(first + ".image"))), {},
                          RunContext::inlineOnly());
            ASSERT_TRUE(png);
            expected = test::toRgba(png.value());
        } else {
            continue;
        }
        const auto actual = test::hideTransparent(test::toRgba(ours.value()));
        expected = test::hideTransparent(std::move(expected));
        EXPECT_EQ(actual, expected) << test::firstDifference(actual, expected);
        ++compared;
    }
    // Without this the test would pass when the conditions above had skipped every file.
    EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace convertimg
