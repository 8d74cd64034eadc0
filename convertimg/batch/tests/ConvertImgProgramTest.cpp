// The ConvertImg program driven as the window drives it, in a scratch folder.
#include <cstring>
#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "convertimg/batch/CommandLine.h"
#include "convertimg/batch/tests/BatchTestSupport.h"
#include "convertimg/testsupport/CraftedFiles.h"
#include "convertimg/testsupport/ProgramRun.h"
#include "convertimg/testsupport/TestFiles.h"

namespace convertimg::test {
namespace {

using test::ProgramRun;

// Each test gets fresh in/ and out/ folders from the base class, runs the real executable on them,
// then judges it by its exit status, its error lines and the files it left.
class ConvertImgProgram : public ScratchFolder {
  protected:
    // Runs the program without a shell; no display, so no window opens.
    ProgramRun run(std::vector<std::string> arguments) {
        // Kept beside in/ and out/ and removed after the run, so that a test listing any of the
        // three folders sees only its own files and what the program made.
        const fs::path errFile = root / "stderr.txt";
        // The program's path goes first, as argv[0]; tests pass only what follows it.
        arguments.insert(arguments.begin(), CONVERTIMG_EXE);
        ProgramRun result = test::runWithoutDisplay(std::move(arguments), errFile);
        fs::remove(errFile);
        return result;
    }
    // The pattern reaches the program unexpanded, since no shell is there to do it; the program's
    // own matching is what gets tested.
    std::string pattern(const char* glob) const { return (in / glob).string(); }

    // Lines that report a failure (the summary line, if any, is not one).
    static std::vector<std::string> failures(const ProgramRun& r) {
        std::vector<std::string> out;
        for (const std::string& line : r.errorLines()) {
            // The prefix is compared as UTF-8 bytes, accent included, so a change to the wording
            // of the report makes every count of failures here come out as zero.
            if (line.starts_with("Échec")) {
                out.push_back(line);
            }
        }
        return out;
    }
};

// The two text files would fail to decode if they were picked up, so status 0 also shows that
// neither d.png nor e.bmp.txt matched. The expected names are in byte order, in which the capital
// B (0x42) comes before a (0x61).
TEST_F(ConvertImgProgram, FolderPatternMatchesExtensionsWithoutRegardToCase) {
    writeBmp(in / "a.bmp", 5, 3, 1);
    writeBmp(in / "B.BMP", 4, 4, 2);
    writeBmp(in / "c.Bmp", 3, 2, 3);
    writeText(in / "d.png", "not a bmp");
    writeText(in / "e.bmp.txt", "not a bmp");
    const ProgramRun r = run({"/tga", "/S", "/R", pattern("*.bmp"), out.string()});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"B.tga", "a.tga", "c.tga"}));
    const Image source = decodeFile(in / "B.BMP");
    const Image result = decodeFile(out / "B.tga");
    // Stops the test here if decoding failed, before the loop reads rows that an empty image does
    // not have.
    ASSERT_EQ(result.width, 4);
    for (int y = 0; y < 4; ++y) {
        // Four pixels of three bytes make 12; anything a row holds beyond its pixels is left out
        // of the comparison.
        EXPECT_EQ(0, std::memcmp(source.row(y), result.row(y), 12)) << "row " << y;
    }
}

// The é takes two bytes in UTF-8 yet has to match a single question mark, while the two digits of
// p22 must not. The capitals in the pattern's extension are there to be ignored.
TEST_F(ConvertImgProgram, QuestionMarkStandsForOneCharacter) {
    writeBmp(in / "p1.bmp", 2, 2, 1);
    writeBmp(in / "p22.bmp", 2, 2, 2);
    writeBmp(in / "pé.bmp", 2, 2, 3);
    const ProgramRun r = run({"/pcx", pattern("p?.BMP"), out.string()});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"p1.pcx", "pé.pcx"}));
}

// One failure sets the status to 1 for the whole run, but does not stop the other conversions or
// remove their results.
TEST_F(ConvertImgProgram, ABadFileIsReportedAndTheOthersConverted) {
    writeBmp(in / "a.bmp", 6, 6, 1);
    writeBmp(in / "z.bmp", 6, 6, 2);
    std::string cut = contentOf(in / "a.bmp");
    // With half its bytes gone the file still has the start of a BMP, so it is reported as cut
    // short, not as an unknown format.
    cut.resize(cut.size() / 2);
    writeText(in / "m-cut.bmp", cut);
    const ProgramRun r = run({"/png", "/S", "/R", pattern("*.bmp"), out.string()});
    EXPECT_EQ(r.status, 1);
    // The listing includes hidden files, so a partly written result left behind for the cut file
    // would show up here as well.
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"a.png", "z.png"}));
    const auto lines = failures(r);
    ASSERT_EQ(lines.size(), 1u) << r.errors;
    EXPECT_NE(lines[0].find("m-cut.bmp"), std::string::npos);
    EXPECT_NE(lines[0].find("tronqué"), std::string::npos);
}

TEST_F(ConvertImgProgram, AFailingNameCannotDriveTheTerminal) {
    writeBmp(in / "a.bmp", 6, 6, 1);
    std::string cut = contentOf(in / "a.bmp");
    cut.resize(cut.size() / 2);
    // The name holds an escape character, the two-byte UTF-8 form of the control U+009B, a delete
    // character and a lone 0xE9, which is not valid UTF-8. The literal is split after \x9B because
    // a hex escape takes in every hex digit that follows, and would otherwise swallow the 31.
    writeText(in / "b\x1b[2J\xC2\x9B"
                   "31m\x7f\xE9.bmp",
              cut);
    const ProgramRun r = run({"/png", pattern("*.bmp"), out.string()});
    EXPECT_EQ(r.status, 1);
    const auto lines = failures(r);
    ASSERT_EQ(lines.size(), 1u) << r.errors;
    // Each control character becomes one question mark, even U+009B with its two bytes, and so
    // does the stray byte. The harmless remainder of the sequences, such as [2J, stays readable.
    EXPECT_NE(lines[0].find("/b?[2J?31m??.bmp : "), std::string::npos) << lines[0];
    // The dot ties the last entry to this name: the byte 0xE9 by itself can also begin a valid
    // three-byte character.
    for (const char* control : {"\x1b", "\xC2\x9B", "\x7f", "\xE9."}) {
        EXPECT_EQ(r.errors.find(control), std::string::npos);
    }
}

// The old content is text that no decoder takes for a picture, so a width of 3 afterwards can come
// only from a new result.
TEST_F(ConvertImgProgram, AnExistingResultIsKeptWithoutReplaceAndReplacedWithIt) {
    writeBmp(in / "a.bmp", 3, 3, 1);
    writeText(out / "a.tga", "KEEP");
    ProgramRun r = run({"/tgaRle", "/S", pattern("*.bmp"), out.string()});
    // Keeping an existing result counts as success: status 0 and no failure line, only an
    // untouched file.
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(contentOf(out / "a.tga"), "KEEP");
    EXPECT_TRUE(failures(r).empty());

    r = run({"/tgaRle", "/S", "/R", pattern("*.bmp"), out.string()});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(decodeFile(out / "a.tga").width, 3);
    // The replacement leaves one name, with no temporary file next to it.
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"a.tga"}));
}

// One line for the run, not one a file, and nothing made.
TEST_F(ConvertImgProgram, AResultFolderThatCannotBeMadeIsOneFailure) {
    writeBmp(in / "a.bmp", 3, 3, 1);
    writeBmp(in / "b.bmp", 3, 3, 2);
    writeText(root / "plain-file", "x");
    struct Case {
        const char* name;
        fs::path folder;
    };
    // In the first case the folder itself is a regular file; in the second a parent is, two levels
    // up, so creating the parents has to fail too.
    for (const Case& c : {Case{"a regular file", root / "plain-file"},
                          Case{"under a regular file", root / "plain-file" / "sub" / "out"}}) {
        SCOPED_TRACE(c.name);
        const ProgramRun r = run({"/bmp", "/S", "/R", pattern("*.bmp"), c.folder.string()});
        EXPECT_EQ(r.status, 1);
        const auto lines = failures(r);
        ASSERT_EQ(lines.size(), 1u) << r.errors;
        // The message names the whole folder as it was asked for, not the element of the path that
        // stands in the way.
        EXPECT_NE(lines[0].find("dossier de résultat " + c.folder.string() +
                                " : un élément du chemin n'est pas un dossier"),
                  std::string::npos)
            << lines[0];
        // Root is listed as well as in/, to catch a folder or a temporary file made on the way to
        // the failure; plain-file must keep its one byte.
        EXPECT_EQ(namesIn(root), (std::vector<std::string>{"in", "out", "plain-file"}));
        EXPECT_EQ(contentOf(root / "plain-file"), "x");
        EXPECT_EQ(namesIn(in), (std::vector<std::string>{"a.bmp", "b.bmp"}));
    }
}

// As `mkdir -p` makes it: every missing parent, with the modes the umask leaves.
TEST_F(ConvertImgProgram, AMissingResultFolderIsMadeWithItsParents) {
    writeBmp(in / "a.bmp", 3, 3, 1);
    const fs::path folder = root / "new" / "deeper" / "results";
    // The program inherits the umask of this process. It is put back straight after the run,
    // before any check, so that a failing check cannot leave it set for later tests.
    const mode_t before = ::umask(027);
    const ProgramRun r = run({"/bmp", pattern("*.bmp"), folder.string()});
    ::umask(before);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"a.bmp"}));
    for (const fs::path& made : {root / "new", root / "new" / "deeper", folder}) {
        // A mode of 0777 less the umask 027 leaves 0750, expected on the parents as much as on the
        // last folder.
        EXPECT_EQ(fs::status(made).permissions(), fs::perms(0750)) << made;
    }
}

// Both sources would give a.tga. The capital B sorts before the small b, so a.BMP gets the name,
// and /R does not let the second source replace a result of the same run. The differing widths, 2
// and 3, tell which one was written. The test needs a file system that keeps the two names apart.
TEST_F(ConvertImgProgram, TwoSourcesWithOneBaseNameGiveOneResult) {
    writeBmp(in / "a.BMP", 2, 2, 1);
    writeBmp(in / "a.bmp", 3, 3, 2);
    const ProgramRun r = run({"/tga", "/R", pattern("*.bmp"), out.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"a.tga"}));
    EXPECT_EQ(decodeFile(out / "a.tga").width, 2);  // the first in sorted order
    const auto lines = failures(r);
    ASSERT_EQ(lines.size(), 1u) << r.errors;
    // The failure is reported against the source that lost the name, not against the one
    // converted.
    EXPECT_NE(lines[0].find("a.bmp"), std::string::npos);
}

// Source and result have the same folder, name and format, and /R is given, so permission to
// replace is not enough to write over a source. Comparing the bytes also catches a rewrite that
// would decode to the same picture.
TEST_F(ConvertImgProgram, NeverWritesOverASource) {
    writeBmp(in / "a.bmp", 3, 3, 1);
    const std::string before = contentOf(in / "a.bmp");
    const ProgramRun r = run({"/bmp", "/R", pattern("*.bmp"), in.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(contentOf(in / "a.bmp"), before);
    EXPECT_EQ(namesIn(in), (std::vector<std::string>{"a.bmp"}));
    EXPECT_EQ(failures(r).size(), 1u) << r.errors;
}

// A pattern without a match is an empty list, not a read error, yet it has to end in one failure
// and status 1 so that a mistyped source does not pass for success.
TEST_F(ConvertImgProgram, ASourceThatMatchesNothingIsReported) {
    const ProgramRun r = run({"/tga", pattern("*.xyz"), out.string()});
    EXPECT_EQ(r.status, 1);
    const auto lines = failures(r);
    ASSERT_EQ(lines.size(), 1u) << r.errors;
    EXPECT_NE(lines[0].find("aucun fichier"), std::string::npos);
    EXPECT_TRUE(namesIn(out).empty());
}

TEST_F(ConvertImgProgram, OneFileWithEveryOption) {
    writeBmp(in / "photo.bmp", 8, 8, 1);
    // The source is a plain path here, without a wildcard, and quality 0 is the lowest value
    // accepted, not a sign for the default.
    const ProgramRun r =
        run({"/jpg", "/S", "/R", "/Dither", "/Fact=0", (in / "photo.bmp").string(), out.string()});
    EXPECT_EQ(r.status, 0) << r.errors;
    // FF D8 is the marker that begins every JPEG file; reading two bytes is enough to tell that
    // the format was honoured.
    EXPECT_EQ(contentOf(out / "photo.jpg").substr(0, 2), "\xFF\xD8");
}

// The expected output is compared whole, so a missing final newline counts as a difference.
struct InfoLine {
    const char* name;
    std::string argument;
    std::string output;
};

void PrintTo(const InfoLine& line, std::ostream* os) {
    *os << line.argument;
}

// ConvertImgProgram is already a GoogleTest fixture, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class InfoCommandLine : public ConvertImgProgram, public ::testing::WithParamInterface<InfoLine> {};

// Asked alone, the usage or the version goes to standard output and nothing to
// standard error.
TEST_P(InfoCommandLine, AnswersOnStandardOutputWithZero) {
    const fs::path outFile = root / "stdout.txt";
    const fs::path errFile = root / "stderr.txt";
    // Calls the helper directly because run() captures standard error only, and this test needs
    // the two streams apart.
    const ProgramRun r =
        test::runWithoutDisplay({CONVERTIMG_EXE, GetParam().argument}, errFile, outFile);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, GetParam().output);
    EXPECT_EQ(r.errors, "");
}

// The expected usage is taken from the same function the program is built with, so these cases
// check where the text goes and the status, not what it says.
INSTANTIATE_TEST_SUITE_P(All, InfoCommandLine,
                         ::testing::Values(InfoLine{"short_help", "-h", usageText()},
                                           InfoLine{"help", "--help", usageText()},
                                           InfoLine{"slash_question_mark", "/?", usageText()},
                                           InfoLine{"version", "--version",
                                                    "ConvertImg " CONVERTIMG_VERSION "\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A case whose arguments may hold SRC or OUT, which stand for paths that do not exist until the
// fixture has made its scratch folder.
struct BadLine {
    const char* name;
    std::vector<std::string> arguments;
    const char* says;  // the message, which names the argument at fault
};

void PrintTo(const BadLine& c, std::ostream* out) {
    *out << c.name;
}

class BadCommandLine : public ConvertImgProgram, public ::testing::WithParamInterface<BadLine> {};

TEST_P(BadCommandLine, ExitsWithTwoAndTheUsage) {
    // A real source is in place, so that a refusal comes from the arguments and not from a pattern
    // that matches nothing.
    writeBmp(in / "a.bmp", 2, 2, 1);
    std::vector<std::string> arguments;
    for (const std::string& a : GetParam().arguments) {
        // Only an argument that is exactly SRC or OUT is replaced; everything else, such as more
        // or /Q, goes through as written.
        arguments.push_back(a == "SRC" ? pattern("*.bmp") : a == "OUT" ? out.string() : a);
    }
    const ProgramRun r = run(arguments);
    // Status 2 is for a command line that was not understood, status 1 for a run in which
    // something failed.
    EXPECT_EQ(r.status, 2);
    ASSERT_FALSE(r.errorLines().empty());
    // The first line must match whole, with the argument spelt as it was given; the usage comes
    // after it.
    EXPECT_EQ(r.errorLines()[0],
              std::string("ConvertImg : ligne de commande incorrecte : ") + GetParam().says);
    EXPECT_NE(r.errors.find("Usage : ConvertImg /FORMAT"), std::string::npos) << r.errors;
    EXPECT_TRUE(namesIn(out).empty());
}

// Shared by the cases with one path or none: a single path is taken as the source, so what it
// lacks is the result folder.
constexpr const char* kMissing = "il faut une source et un dossier de résultat après les options";

// With no arguments at all, both the format and the paths are missing, and the format is the one
// reported. The quality has to be a whole value from 0 to 100: -1, abc and an empty value all get
// the same message as 101.
INSTANTIATE_TEST_SUITE_P(
    All, BadCommandLine,
    ::testing::Values(
        BadLine{"nothing", {}, "format d'écriture manquant"},
        BadLine{"format_only", {"/tga"}, kMissing},
        BadLine{"no_result_folder", {"/tga", "SRC"}, kMissing},
        BadLine{"an_option_is_no_source", {"/jpg", "/S", "OUT"}, kMissing},
        BadLine{"every_option_and_one_path", {"/jpg", "/S", "/R", "/Dither", "OUT"}, kMissing},
        BadLine{"unknown_format", {"/webp", "SRC", "OUT"}, "option inconnue : /webp"},
        BadLine{"no_format", {"/S", "/R", "SRC", "OUT"}, "format d'écriture manquant"},
        BadLine{"two_formats",
                {"/tga", "/bmp", "SRC", "OUT"},
                "format d'écriture donné deux fois : /bmp"},
        BadLine{"unknown_option", {"/tga", "/Q", "SRC", "OUT"}, "option inconnue : /Q"},
        BadLine{"quality_over_100",
                {"/jpg", "/Fact=101", "SRC", "OUT"},
                "qualité hors de 0 à 100 : /Fact=101"},
        BadLine{"quality_negative",
                {"/jpg", "/Fact=-1", "SRC", "OUT"},
                "qualité hors de 0 à 100 : /Fact=-1"},
        BadLine{"quality_not_a_number",
                {"/jpg", "/Fact=abc", "SRC", "OUT"},
                "qualité hors de 0 à 100 : /Fact=abc"},
        BadLine{
            "quality_empty", {"/jpg", "/Fact=", "SRC", "OUT"}, "qualité hors de 0 à 100 : /Fact="},
        BadLine{"quality_twice",
                {"/jpg", "/Fact=5", "/Fact=6", "SRC", "OUT"},
                "qualité donnée deux fois : /Fact=6"},
        BadLine{"extra_argument", {"/tga", "SRC", "OUT", "more"}, "argument inattendu : more"},
        BadLine{"extra_argument_after_options",
                {"/jpg", "/R", "/S", "SRC", "OUT", "more"},
                "argument inattendu : more"}),
    [](const auto& info) { return std::string(info.param.name); });

// Variants of the formats read by the program itself, each converted once
// through the real program: 3 x 2 pictures, top row first.
constexpr Rgba R{255, 0, 0}, G{0, 255, 0}, B{0, 0, 255}, W{255, 255, 255}, K{0, 0, 0},
    M{128, 128, 128}, T{0, 0, 0, 0};

// One picture through the whole program. The file is built by a function, so its bytes are made
// only when its test runs, and two cases can share one picture with different result formats.
struct Conversion {
    const char* name;
    std::function<Bytes()> file;
    const char* source;  // its name in the source folder
    const char* format;  // the command line's
    const char* result;
    // Six pixels, left to right, top row first, whatever the order of rows in the file.
    std::vector<Rgba> expected;
};

void PrintTo(const Conversion& c, std::ostream* out) {
    *out << c.name;
}

// Bottom row W K M as runs, then top row R G B as literal pixels.
Bytes rle24() {
    // The bytes 1, 255, 255, 255 are a run of one white pixel, in blue, green, red order; 0, 0
    // ends the row. Then 0, 3 announces three literal pixels, whose nine bytes are followed by one
    // more zero to reach an even count, and 0, 1 ends the picture. Dropping that padding byte
    // would shift the end mark.
    return bmpFile(64, 3, 2, 24, 4, {},
                   {1, 255, 255, 255, 1,   0, 0,   0, 1,   128, 128, 128, 0, 0,
                    0, 3,   0,   0,   255, 0, 255, 0, 255, 0,   0,   0,   0, 1});
}

// Palette black, white, red, green, blue, gray; a delta skips two pixels of the bottom row.
Bytes rle8WithDelta() {
    // The delta 0, 2, 2, 0 moves two pixels right and no row up, so 1, 5 draws the gray in the
    // third column. After 0, 0 the runs 1, 2 and 1, 3 and 1, 4 give red, green and blue. The two
    // skipped pixels are never drawn, and the cases below fix what each result format makes of
    // them.
    return bmpFile(40, 3, 2, 8, 1, {K, W, R, G, B, M},
                   {0, 2, 2, 0, 1, 5, 0, 0, 1, 2, 1, 3, 1, 4, 0, 1});
}

// The names become test names, so they have to be unique and keep to letters, digits and
// underscores.
const Conversion kConversions[] = {
    {"tga_gray_alpha_to_png",
     [] {
         // Each pixel is a pair, gray then alpha: 255, 10 is white with alpha 10. In 0x28 the low
         // four bits give 8 bits of alpha and 0x20 puts the first row at the top.
         return tgaFile(3, 16, 0x28, {255, 10, 0, 20, 128, 30, 0, 40, 128, 50, 255, 60});
     },
     "g.tga",
     "/png",
     "g.png",
     {{255, 255, 255, 10},
      {0, 0, 0, 20},
      {128, 128, 128, 30},
      {0, 0, 0, 40},
      {128, 128, 128, 50},
      {255, 255, 255, 60}}},
    {"tga_run_length_gray_alpha_bottom_up_to_tga",
     [] {
         // Without the 0x20 bit the first row in the file is the bottom one. The packet byte 0x82
         // repeats the next pair three times (the low seven bits, 2, plus one), and 0x02 is
         // followed by three literal pairs, which make the top row.
         return tgaFile(11, 16, 0x08, {0x82, 128, 200, 0x02, 0, 10, 255, 20, 0, 30});
     },
     "g.tga",
     "/tga",
     "g.tga",
     {{0, 0, 0, 10},
      {255, 255, 255, 20},
      {0, 0, 0, 30},
      {128, 128, 128, 200},
      {128, 128, 128, 200},
      {128, 128, 128, 200}}},
    {"bmp_2bit_to_png",
     [] {
         // Two bits a pixel, high bits first: 0xC4 is 11 00 01, so white, red, green for the
         // bottom row, and 0x18 is 00 01 10, so red, green, blue. Each row is filled up to four
         // bytes.
         return bmpFile(40, 3, 2, 2, 0, {R, G, B, W}, {0xC4, 0, 0, 0, 0x18, 0, 0, 0});
     },
     "p.bmp",
     "/png",
     "p.png",
     {R, G, B, W, R, G}},
    {"bmp_run_length_24bit_to_png", rle24, "r.bmp", "/png", "r.png", {R, G, B, W, K, M}},
    {"bmp_skipped_pixels_to_png_stay_transparent",
     rle8WithDelta,
     "d.bmp",
     "/png",
     "d.png",
     {R, G, B, T, T, M}},
    {"bmp_skipped_pixels_to_bmp_come_out_white",
     rle8WithDelta,
     "d.bmp",
     "/bmp",
     "d.bmp",
     {R, G, B, W, W, M}},
    {"bmp_v5_without_bit_fields_to_png_is_opaque",
     [] {
         // The fourth byte of every pixel is zero and the header carries an alpha mask, but
         // compression 0 means that the masks do not apply. Reading that byte as alpha would make
         // the whole picture transparent.
         return bmpFile(124, 3, 2, 32, 0, {}, {255, 255, 255, 0, 0, 0,   0, 0, 128, 128, 128, 0,
                                               0,   0,   255, 0, 0, 255, 0, 0, 255, 0,   0,   0},
                        {0xFF0000, 0xFF00, 0xFF, 0xFF000000});
     },
     "v.bmp",
     "/png",
     "v.png",
     {R, G, B, W, K, M}},
};

// Runs each entry of the table through the executable, not through the codecs directly, so the
// format is detected and the options are read as in real use.
class ProgramVariant : public ConvertImgProgram,
                       public ::testing::WithParamInterface<Conversion> {};

TEST_P(ProgramVariant, ConvertsToThePixelsDrawn) {
    const Conversion& c = GetParam();
    writeFile(in / c.source, c.file().data);
    const ProgramRun r = run({c.format, "/S", "/R", (in / c.source).string(), out.string()});
    // Stops here on failure; nothing below means anything without a result. The size is asserted
    // for the same reason, before the pixels are compared.
    ASSERT_EQ(r.status, 0) << r.errors;
    const Image result = decodeFile(out / c.result);
    ASSERT_EQ(result.width, 3);
    ASSERT_EQ(result.height, 2);
    std::vector<Rgba> pixels = pixelsOf(result);
    for (Rgba& p : pixels) {
        // Formats and encoders may keep any colour under a fully transparent pixel, so all of them
        // are brought to T before the comparison. Pixels with some alpha left must match in colour
        // too.
        if (p.a == 0) {
            p = T;  // hidden colour does not count
        }
    }
    EXPECT_EQ(pixels, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Variants, ProgramVariant, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

// A PCX line of 65535 pixels needs 65536 bytes, more than its header holds:
// refused before anything is written.
TEST_F(ConvertImgProgram, PcxWiderThanItsHeaderHoldsIsRefused) {
    // One pixel more than the widest line accepted: 65534 is even and fits the 16-bit field,
    // whereas 65535 has to be rounded up to 65536. A height of 1 keeps the source small.
    writeBmp(in / "wide.bmp", 65535, 1, 1);
    const ProgramRun r = run({"/pcx", "/S", (in / "wide.bmp").string(), out.string()});
    EXPECT_EQ(r.status, 1);
    const auto lines = failures(r);
    ASSERT_EQ(lines.size(), 1u) << r.errors;
    EXPECT_NE(lines[0].find("limité à 65534 pixels de large"), std::string::npos) << lines[0];
    // Hidden names are listed too, so not even a temporary file may remain.
    EXPECT_TRUE(namesIn(out).empty());
}

}  // namespace
}  // namespace convertimg::test
