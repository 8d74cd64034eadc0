// The read and write tables as the window reads them, and the two format rules.
#include <QStringList>

#include <gtest/gtest.h>

#include "frontend/core/FormatTables.h"

namespace frontend {
namespace {

// Seven extensions against ten tokens make 70 pairs, and both rule tests below walk through all of
// them.
const QStringList kReadExtensions{"bmp", "pcx", "tga", "gif", "jpg", "tif", "png"};
const QStringList kWriteTokens{"bmp", "pcx",  "tga",    "tgaRle", "gif",
                               "jpg", "tiff", "tifPck", "tifLZW", "png"};

TEST(FormatRules, GifOnlyFromBmpTgaOrPngOverEveryPair) {
    for (const QString& ext : kReadExtensions) {
        for (const QString& token : kWriteTokens) {
            // Only the token "gif" can be refused here: jpg to gif is, png to gif is not, and jpg
            // to png is outside this rule.
            const bool expected = token == "gif" && ext != "bmp" && ext != "tga" && ext != "png";
            EXPECT_EQ(gifRuleRefuses(ext, token), expected)
                << ext.toStdString() << " -> " << token.toStdString();
        }
    }
}

// gif -> gif also matches here, but the gif rule refuses it first.
TEST(FormatRules, SameFormatOnlyForIdenticalPairs) {
    // tif is left out because no write token is spelled that way, so tif to tiff, tifPck or tifLZW
    // passes. In the same way tga to tga is refused but tga to tgaRle is not.
    const QStringList identical{"bmp", "pcx", "tga", "gif", "jpg", "png"};
    for (const QString& ext : kReadExtensions) {
        for (const QString& token : kWriteTokens) {
            const bool expected = ext == token && identical.contains(ext);
            EXPECT_EQ(sameFormatRefuses(ext, token), expected)
                << ext.toStdString() << " -> " << token.toStdString();
        }
    }
}

TEST(FormatRules, ComparisonsAreCaseSensitive) {
    EXPECT_FALSE(sameFormatRefuses("BMP", "bmp"));
    EXPECT_FALSE(gifRuleRefuses("pcx", "GIF"));
    // Upper-case "BMP" is not recognised as one of the accepted gif sources, so this pair is
    // refused although "bmp" to "gif" passes.
    EXPECT_TRUE(gifRuleRefuses("BMP", "gif"));
}

struct FilterCase {
    const char* filec;
    const char* extension;
    const char* pattern;
    const char* nameFilter;
};

void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << '"' << c.filec << '"';
}

class FilterPieces : public ::testing::TestWithParam<FilterCase> {};

// For "Bmp|*.bmp" the part after the bar is the pattern, its ending "bmp" is the extension, and
// both sides go into "Images Bmp (*.bmp)". An empty filec must give two empty pieces and a bare
// "Images " with its trailing space and no brackets.
TEST_P(FilterPieces, AreCutFromFilec) {
    const FilterCase& c = GetParam();
    EXPECT_EQ(readExtension(c.filec), c.extension);
    EXPECT_EQ(readPattern(c.filec), c.pattern);
    EXPECT_EQ(dialogNameFilter(c.filec), c.nameFilter);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FilterPieces,
    ::testing::Values(FilterCase{"Bmp|*.bmp", "bmp", "*.bmp", "Images Bmp (*.bmp)"},
                      FilterCase{"Tif|*.tif", "tif", "*.tif", "Images Tif (*.tif)"},
                      // No read button was ever selected.
                      FilterCase{"", "", "", "Images "}));

}  // namespace
}  // namespace frontend
