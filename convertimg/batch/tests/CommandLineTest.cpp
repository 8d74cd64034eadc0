// Argument lists as people type them, and what the converter makes of each:
// switches and formats in any capitals, the options before the two paths.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/batch/CommandLine.h"

namespace convertimg {
namespace {

// The views point at string literals, which outlive the whole run. Only the outcome is built as an
// owned string.
struct LineCase {
    const char* name;
    std::vector<std::string_view> arguments;
    // What was understood, "token R D quality source folder", or the error.
    std::string outcome;
};

// GoogleTest finds this by the type of its argument and shows the name where it would otherwise
// dump the bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

// Folds a parse into one string, so that a case compares everything at once and a refusal is
// checked by the same comparison as a success. An option that is off leaves a dash: /jpg a.bmp out
// gives "jpg - - 80 a.bmp out".
std::string outcomeOf(std::span<const std::string_view> arguments) {
    const auto line = parseCommandLine(arguments);
    if (!line) {
        return message(line.error());
    }
    const CommandLine& l = line.value();
    // The token comes from the format that was found, not from the argument as typed, which is why
    // /TifLzw comes back as tifLZW.
    return std::string(l.format->token) + (l.replace ? " R" : " -") +
           (l.encode.dither ? " D " : " - ") + std::to_string(l.encode.jpegQuality) + " " +
           l.source + " " + l.resultFolder;
}

class ParsedLine : public testing::TestWithParam<LineCase> {};

TEST_P(ParsedLine, GivesWhatThePersonMeant) {
    EXPECT_EQ(outcomeOf(GetParam().arguments), GetParam().outcome);
}

// What stands before the reason in every refusal; the cases add the reason and, where one argument
// is at fault, that argument with its capitals as typed.
const std::string kBad = "ligne de commande incorrecte : ";

INSTANTIATE_TEST_SUITE_P(
    Cases, ParsedLine,
    testing::Values(
        LineCase{"AsTheWindowWrites",
                 {"/jpg", "/S", "/R", "/Dither", "/Fact=80", "a/*.bmp", "out"},
                 "jpg R D 80 a/*.bmp out"},
        LineCase{"DefaultQuality", {"/jpg", "a.bmp", "out"}, "jpg - - 80 a.bmp out"},
        LineCase{"FormatInCapitals", {"/PNG", "a.bmp", "out"}, "png - - 80 a.bmp out"},
        LineCase{"MixedCapitals", {"/TifLzw", "a.bmp", "out"}, "tifLZW - - 80 a.bmp out"},
        LineCase{"SwitchesInSmallLetters",
                 {"/tga", "/s", "/r", "/dither", "a.bmp", "out"},
                 "tga R D 80 a.bmp out"},
        LineCase{"SwitchesInCapitals",
                 {"/GIF", "/DITHER", "/FACT=5", "a.bmp", "out"},
                 "gif - D 5 a.bmp out"},
        LineCase{
            "QualityInSmallLetters", {"/jpg", "/fact=80", "a.bmp", "out"}, "jpg - - 80 a.bmp out"},
        LineCase{"QualityBounds", {"/jpg", "/Fact=0", "a.bmp", "out"}, "jpg - - 0 a.bmp out"},
        // Paths keep their capitals, and a host path is never an option.
        LineCase{"PathsAsGiven", {"/png", "/Photos/*.BMP", "/R"}, "png - - 80 /Photos/*.BMP /R"},
        LineCase{"SameFormatInTwoCapitals",
                 {"/png", "/PNG", "a.bmp", "out"},
                 kBad + "format d'écriture donné deux fois : /PNG"},
        LineCase{"QualityTwiceInTwoCapitals",
                 {"/jpg", "/Fact=5", "/FACT=6", "a.bmp", "out"},
                 kBad + "qualité donnée deux fois : /FACT=6"},
        LineCase{"QualityOver100",
                 {"/jpg", "/fact=101", "a.bmp", "out"},
                 kBad + "qualité hors de 0 à 100 : /fact=101"},
        LineCase{"UnknownFormat", {"/WEBP", "a.bmp", "out"}, kBad + "option inconnue : /WEBP"},
        LineCase{
            "OptionsAfterThePaths", {"a.bmp", "out", "/png"}, kBad + "argument inattendu : /png"},
        LineCase{"NoFormat", {"a.bmp", "out"}, kBad + "format d'écriture manquant"},
        LineCase{"UnknownLongOption", {"--aide"}, kBad + "option inconnue : --aide"},
        LineCase{
            "UnknownShortOption", {"/png", "-v", "a.bmp", "out"}, kBad + "option inconnue : -v"},
        LineCase{
            "ADashInASourcesName", {"/png", "-photo.bmp", "out"}, "png - - 80 -photo.bmp out"}),
    [](const auto& info) { return std::string(info.param.name); });

struct InfoCase {
    const char* name;
    std::vector<std::string_view> arguments;
    InfoRequest request;
};

void PrintTo(const InfoCase& c, std::ostream* out) {
    *out << c.name;
}

class InfoLine : public testing::TestWithParam<InfoCase> {};

// Compares the request alone; whether the same arguments would also parse as a conversion is not
// looked at here.
TEST_P(InfoLine, AsksAboutTheProgramOnlyAlone) {
    EXPECT_EQ(infoRequest(GetParam().arguments), GetParam().request);
}

// The same -h that asks for the usage alone gives None as soon as a path follows it, and so does
// an empty list.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfoLine,
    testing::Values(InfoCase{"ShortHelp", {"-h"}, InfoRequest::Usage},
                    InfoCase{"LongHelp", {"--help"}, InfoRequest::Usage},
                    InfoCase{"SlashQuestionMark", {"/?"}, InfoRequest::Usage},
                    InfoCase{"Version", {"--version"}, InfoRequest::Version},
                    InfoCase{"HelpWithMore", {"-h", "a.bmp"}, InfoRequest::None},
                    InfoCase{"Nothing", {}, InfoRequest::None},
                    InfoCase{"AConversion", {"/png", "a.bmp", "out"}, InfoRequest::None}),
    [](const auto& info) { return std::string(info.param.name); });

// What --help and the manual promise: every default, status and variable.
TEST(UsageText, SaysWhatAPersonNeedsToKnow) {
    const std::string& usage = usageText();
    // Each entry is a fragment that has to appear word for word, so rewording the usage means
    // changing this list too. The checks do not stop at the first one missing, and each names its
    // own fragment.
    for (const char* said :
         {"DOSSIER_RÉSULTAT", "BMP GIF PNG JPEG TIFF TGA PCX", "(80 sans /Fact)",
          "créé s'il manque", "CONVERTIMG_PROGRESS=window|terminal|none", "CONVERTIMG_THREADS=N",
          "128 + le signal", "Exemple : ConvertImg", "man ConvertImg", "avant les deux chemins"}) {
        EXPECT_NE(usage.find(said), std::string::npos) << said;
    }
    // The accented spelling must be the only one: a single unaccented use elsewhere in the text
    // fails here.
    EXPECT_EQ(usage.find("DOSSIER_RESULTAT"), std::string::npos);
}

}  // namespace
}  // namespace convertimg
