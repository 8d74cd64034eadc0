// The converter's command line: an argument list whose blank-joined form is the
// line the window types.
#include <gtest/gtest.h>

#include "frontend/core/CommandBuilder.h"

namespace frontend {
namespace {

// The base that the cases vary: folder mode, no dither, jpg at 80. Changing a value here changes
// the expected line of every case that does not override it.
CommandInputs defaults() {
    return {.chemin = "C:\\Prog",
            .fiecr = "jpg",
            .dither = false,
            .quality = 80,
            .singleMode = false,
            .nom = "D:\\Img\\a.bmp",
            .filec = "Bmp|*.bmp",
            .result = "C:\\Windows\\Temp\\Pelvar"};
}

struct CommandCase {
    const char* name;
    CommandInputs in;
    const char* line;
};

// GoogleTest finds this overload by the argument's type and prints the case name in failure
// messages instead of the struct's raw bytes.
void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

// Works on a fresh copy, so cases cannot affect one another. The lambdas in the table convert to
// this plain function pointer because they capture nothing.
CommandInputs with(void (*change)(CommandInputs&)) {
    CommandInputs in = defaults();
    change(in);
    return in;
}

const CommandCase kCases[] = {
    {"StartUpSettings", defaults(),
     "C:\\Prog\\ConvertImg.exe /jpg /S /R /Fact=80 D:\\Img\\*.bmp C:\\Windows\\Temp\\Pelvar"},
    {"TifLzwDitherSingle", with([](CommandInputs& in) {
         // Quality is still 80 here, yet no /Fact is expected for tifLZW. Single mode passes nom
         // itself instead of a pattern.
         in.fiecr = "tifLZW";
         in.dither = true;
         in.singleMode = true;
     }),
     "C:\\Prog\\ConvertImg.exe /tifLZW /S /R /Dither D:\\Img\\a.bmp C:\\Windows\\Temp\\Pelvar"},
    {"QualityZeroIsWritten", with([](CommandInputs& in) { in.quality = 0; }),
     "C:\\Prog\\ConvertImg.exe /jpg /S /R /Fact=0 D:\\Img\\*.bmp C:\\Windows\\Temp\\Pelvar"},
    {"QualityHundred", with([](CommandInputs& in) { in.quality = 100; }),
     "C:\\Prog\\ConvertImg.exe /jpg /S /R /Fact=100 D:\\Img\\*.bmp C:\\Windows\\Temp\\Pelvar"},
    {"NoFactForTiff", with([](CommandInputs& in) {
         // A quality other than the default makes it plain that the setting is dropped for tiff,
         // not merely left at 80.
         in.fiecr = "tiff";
         in.quality = 35;
     }),
     "C:\\Prog\\ConvertImg.exe /tiff /S /R D:\\Img\\*.bmp C:\\Windows\\Temp\\Pelvar"},
    {"DitherBeforeFact", with([](CommandInputs& in) { in.dither = true; }),
     "C:\\Prog\\ConvertImg.exe /jpg /S /R /Dither /Fact=80 D:\\Img\\*.bmp "
     "C:\\Windows\\Temp\\Pelvar"},
    {"FolderPatternFromFilec", with([](CommandInputs& in) {
         // The pattern *.png has to come from filec, while only the folder D:\Img is taken from
         // nom.
         in.filec = "Png|*.png";
         in.fiecr = "gif";
         in.nom = "D:\\Img\\x.png";
     }),
     "C:\\Prog\\ConvertImg.exe /gif /S /R D:\\Img\\*.png C:\\Windows\\Temp\\Pelvar"},
    {"DriveRootFolderMode", with([](CommandInputs& in) { in.nom = "C:\\a.bmp"; }),
     "C:\\Prog\\ConvertImg.exe /jpg /S /R /Fact=80 C:\\*.bmp C:\\Windows\\Temp\\Pelvar"},
    {"CutAtTheLastBackslash", with([](CommandInputs& in) { in.nom = "D:\\A\\B.C\\d\\e.bmp"; }),
     "C:\\Prog\\ConvertImg.exe /jpg /S /R /Fact=80 D:\\A\\B.C\\d\\*.bmp "
     "C:\\Windows\\Temp\\Pelvar"},
    {"SingleModeWithoutBackslash", with([](CommandInputs& in) {
         // Single mode has no folder to cut off, so a bare file name is enough; folder mode with
         // such a name builds nothing.
         in.singleMode = true;
         in.nom = "a.bmp";
     }),
     "C:\\Prog\\ConvertImg.exe /jpg /S /R /Fact=80 a.bmp C:\\Windows\\Temp\\Pelvar"},
};

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

// Joining hides where one argument ends and the next begins. That is enough for order and
// spelling; blanks inside an argument need the list comparison below.
TEST_P(CommandLine, JoinsToTheExpectedLine) {
    const std::optional<QStringList> command = buildCommand(GetParam().in);
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->join(u' '), QString::fromLatin1(GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The program path and the source both hold blanks. Each must stay one list element, without added
// quotes, or the converter would receive pieces of a path.
TEST(CommandLineArguments, BlanksStayInsideTheirArgument) {
    CommandInputs in = defaults();
    in.chemin = "Z:\\opt\\mes outils";
    in.singleMode = true;
    in.nom = "Z:\\home\\ana\\Mes images\\vue du port.bmp";
    const std::optional<QStringList> command = buildCommand(in);
    ASSERT_TRUE(command.has_value());
    const QStringList expected{"Z:\\opt\\mes outils\\ConvertImg.exe",
                               "/jpg",
                               "/S",
                               "/R",
                               "/Fact=80",
                               "Z:\\home\\ana\\Mes images\\vue du port.bmp",
                               "C:\\Windows\\Temp\\Pelvar"};
    EXPECT_EQ(*command, expected);
}

// The folder pattern needs a backslash to cut at. Without one the result is an empty optional,
// which Command1_Click reports as CannotRun.
TEST(CommandLineArguments, FolderModeWithoutBackslashBuildsNothing) {
    CommandInputs in = defaults();
    in.nom = "abcdefg.bmp";
    EXPECT_FALSE(buildCommand(in).has_value());
}

// Here the last backslash is at index 0, which is a valid position; a check for an index above
// zero would wrongly refuse this path.
TEST(CommandLineArguments, BackslashAsFirstCharacterIsFound) {
    CommandInputs in = defaults();
    in.nom = "\\a.bmp";
    const std::optional<QStringList> command = buildCommand(in);
    ASSERT_TRUE(command.has_value());
    // The source is the last argument but one, since the result folder closes the list.
    EXPECT_EQ(command->at(command->size() - 2), "\\*.bmp");
}

}  // namespace
}  // namespace frontend
