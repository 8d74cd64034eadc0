/*
 * Checks the wording, the indentation and the row positions of the About and Help lists. The Help
 * tests share one map of the text, a few row constants that depend on the length of the fixed
 * middle. That middle is compared character by character. The paragraphs around it are checked by
 * line count, indent and a few phrases, so they can be reworded as long as those stay.
 */
#include <gtest/gtest.h>

#include "infowindows/core/InfoTexts.h"

namespace infowindows {
namespace {

// Counts plain blanks only: a tab or a no-break space ends the count, and an empty line gives 0.
// The size is tested first so that a line of nothing but blanks is not read past its end.
qsizetype leadingBlanks(const QString& line) {
    qsizetype n = 0;
    while (n < line.size() && line[n] == QLatin1Char(' ')) {
        ++n;
    }
    return n;
}

// The fixed middle of the Help text, entries 4 to 22, as the user must read it.
const char* const kFixedHelp[] = {
    "   Ce logiciel permet de convertir les fichiers *.bmp, *.pcx, *.tga, *.gif, *.jpg,",
    "   *.tif, *.png en fichiers de l'une ou l'autre de ces extensions. Il existe cependant",
    "   quelques incompatibilités que le programme signale. Par ailleurs, suivant les",
    "   caractéristiques du fichier lu, la conversion peut s'avérer impossible ou",
    "   décevante dans quelques cas très rares.",
    "",
    "   On peut convertir un seul fichier à la fois ou tous les fichiers d'un dossier",
    "   au cours d'un seul passage.",
    "",
    "   Plusieurs autres options sont disponibles, notamment l'ajustement de la qualité",
    "   des images Jpeg en sortie. Cet ajustement s'effectue au moyen d'un curseur.",
    "   Plus la valeur est haute (maximum 100), plus la qualité est bonne et plus la taille",
    "   du fichier est élevée. Plus la valeur est faible (minimum 0), plus la qualité est",
    "   médiocre et plus la taille du fichier est réduite. Par défaut, la valeur est mise",
    "   à 80 ce qui donne généralement un bon compromis qualité/dimension du fichier.",
    "",
    "   Le résultat est écrit dans un dossier Pelvar figurant dans le dossier temporaire",
    "   de Windows (Temp). Les fichiers écrits portent le même nom que les fichiers lus,",
    "   sauf l'extension qui est bien sûr modifiée.",
};

// The Help text: an empty line, a five-line paragraph, an empty line, the fixed
// middle, an empty line, a five-line paragraph, an empty line, the contact line.
constexpr qsizetype kOpening = 1;
// Row 0 is empty, rows 1 to 5 are the opening paragraph and row 6 is empty, so the middle starts
// at 7.
constexpr qsizetype kFixedStart = 7;
constexpr qsizetype kFixedCount = sizeof(kFixedHelp) / sizeof(kFixedHelp[0]);
// The extra 1 steps over the empty row after the middle: 7 + 19 + 1 = 27.
constexpr qsizetype kClosing = kFixedStart + kFixedCount + 1;
// Five closing lines and one empty row further on: 27 + 6 = 33, which makes 34 entries in all.
constexpr qsizetype kContact = kClosing + 6;

TEST(HelpText, FixedLinesAreExactBlanksAndAccentsIncluded) {
    const QStringList help = helpText();
    // ASSERT ends the test on a list that is too short; the indexing below would otherwise run
    // past its end.
    ASSERT_GE(help.size(), kFixedStart + kFixedCount);
    for (qsizetype i = 0; i < kFixedCount; ++i) {
        // The message gives the entry number used in the comment on kFixedHelp: help[7] is entry 4
        // and help[25] is entry 22.
        EXPECT_EQ(help[kFixedStart + i], QString::fromUtf8(kFixedHelp[i])) << "entry " << (i + 4);
    }
}

TEST(HelpText, ParagraphsAndEmptyPrintsAreWhereTheyBelong) {
    const QStringList help = helpText();
    ASSERT_EQ(help.size(), kContact + 1);
    // By the constants above these are rows 0, 6, 26 and 32.
    for (qsizetype empty : {qsizetype{0}, kOpening + 5, kClosing - 1, kClosing + 5}) {
        EXPECT_TRUE(help[empty].isEmpty()) << "line " << empty;
    }
    struct Paragraph {
        qsizetype first;
        qsizetype count;
    };
    for (const Paragraph& p :
         {Paragraph{kOpening, 5}, Paragraph{kClosing, 5}, Paragraph{kContact, 1}}) {
        for (qsizetype i = p.first; i < p.first + p.count; ++i) {
            EXPECT_EQ(leadingBlanks(help[i]), 3) << "line " << i << ": " << help[i].toStdString();
            EXPECT_GT(help[i].size(), 3) << "line " << i;
        }
    }
}

TEST(HelpText, OpeningNamesTheConverterAndClosingStatesTheTerms) {
    const QStringList help = helpText();
    ASSERT_EQ(help.size(), kContact + 1);
    EXPECT_TRUE(help.mid(kOpening, 5).join(' ').contains(QStringLiteral("ConvertImg.exe")));
    // Joining the five lines lets a phrase stand on whichever of them the wording puts it.
    const QString closing = help.mid(kClosing, 5).join(' ');
    EXPECT_TRUE(closing.contains(QStringLiteral("GARANTIE")));
    EXPECT_TRUE(closing.contains(QStringLiteral("version 3 ou ultérieure")));
    EXPECT_TRUE(help[kContact].endsWith(QStringLiteral("@example.org")));
}

TEST(AboutText, SixLinesWithTheirIndentation) {
    const QStringList about = aboutText();
    ASSERT_EQ(about.size(), 6);
    struct Line {
        qsizetype index;
        qsizetype blanks;
    };
    for (qsizetype empty : {0, 2, 4}) {
        EXPECT_TRUE(about[empty].isEmpty()) << "line " << empty;
    }
    for (const Line& l : {Line{1, 6}, Line{3, 12}, Line{5, 9}}) {
        EXPECT_EQ(leadingBlanks(about[l.index]), l.blanks) << "line " << l.index;
        EXPECT_GT(about[l.index].size(), l.blanks) << "line " << l.index;
    }
    EXPECT_TRUE(about[1].contains(QStringLiteral("©")));
    EXPECT_TRUE(about[3].trimmed().endsWith(QStringLiteral("@example.org")));
    EXPECT_TRUE(about[5].trimmed().endsWith(QStringLiteral("example.org")));
}

}  // namespace
}  // namespace infowindows
