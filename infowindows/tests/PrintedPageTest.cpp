/*
 * Checks how a page of printed lines grows: each print adds one line and moves the row down by
 * one, while clear empties the page and takes the row back to 0. The last test covers the static
 * step from a row to its pixel position.
 */
#include <gtest/gtest.h>

#include "infowindows/core/PrintedPage.h"

namespace infowindows {
namespace {

TEST(PrintedPage, EmptyPrintOnlyMovesThePositionDown) {
    PrintedPage page;
    EXPECT_EQ(page.printRow(), 0);
    page.print(QString());
    page.print(QStringLiteral("   texte"));
    // The empty string took row 0 and the text row 1, so the next print would go to row 2.
    EXPECT_EQ(page.printRow(), 2);
    EXPECT_EQ(page.lines(), QStringList({QString(), QStringLiteral("   texte")}));
}

TEST(PrintedPage, LeadingBlanksArePartOfTheLine) {
    PrintedPage page;
    page.print(QStringLiteral("      six"));
    ASSERT_EQ(page.lines().size(), 1);
    EXPECT_EQ(page.lines().front(), QStringLiteral("      six"));
}

TEST(PrintedPage, SecondPrintingGoesBelowTheFirst) {
    const QStringList text{QString(), QStringLiteral("   un"), QStringLiteral("   deux")};
    PrintedPage page;
    page.printAll(text);
    page.printAll(text);
    EXPECT_EQ(page.printRow(), 6);
    // Rows 0 to 2 hold the first printing and rows 3 to 5 the second, leading empty line included.
    EXPECT_EQ(page.lines().mid(0, 3), text);
    EXPECT_EQ(page.lines().mid(3, 3), text);
}

TEST(PrintedPage, ClearStartsAgainAtTheTop) {
    PrintedPage page;
    page.printAll({QStringLiteral("a"), QStringLiteral("b")});
    page.clear();
    EXPECT_EQ(page.printRow(), 0);
    page.print(QStringLiteral("c"));
    EXPECT_EQ(page.lines(), QStringList{QStringLiteral("c")});
}

TEST(PrintedPage, LineTopIsRowTimesLineHeightWithoutOverflow) {
    EXPECT_EQ(PrintedPage::lineTop(0, 14), 0);
    EXPECT_EQ(PrintedPage::lineTop(3, 14), 42);
    // Far below any window, after a great many activations: no int overflow.
    EXPECT_EQ(PrintedPage::lineTop(200'000'000, 15), 3'000'000'000LL);
}

}  // namespace
}  // namespace infowindows
