/*
 * Checks the Help window both as a kept list of lines and as painted pixels. The fixture activates
 * a plain main window and then shows Help, so each of its tests starts with one copy of the text
 * printed; moving the activation away and back appends another copy. The pixel tests grab the
 * window and count dark pixels in bands worked out from the row number and the font height, so
 * they follow the font and need no fixed coordinates.
 */
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "infowindows/core/InfoTexts.h"
#include "infowindows/core/PrintedPage.h"
#include "infowindows/tests/WidgetTestSupport.h"
#include "infowindows/view/Form3.h"

namespace infowindows {
namespace {

using test::activate;
using test::darkPixels;
using test::settle;

class Form3Printing : public testing::Test {
  protected:
    void SetUp() override {
        main.resize(300, 200);
        main.show();
        activate(main);
        help.showAndActivate();
        settle();
    }
    void TearDown() override {
        help.close();
        main.close();
        settle();
    }
    // The band of one print row, left of the button so that only text is dark.
    QRect rowBand(qsizetype row) const {
        const int height = QFontMetrics(help.font()).height();
        return QRect(0, static_cast<int>(PrintedPage::lineTop(row, height)),
                     help.command1()->geometry().left(), height);
    }

    QWidget main;
    Form3 help;
};

TEST_F(Form3Printing, SwitchingAwayAndBackPrintsTheTextAgainBelow) {
    const QStringList text = helpText();
    EXPECT_EQ(help.page().lines(), text);

    activate(main);
    EXPECT_EQ(help.page().lines(), text) << "losing the activation prints nothing";

    activate(help);
    EXPECT_EQ(help.page().lines(), text + text);
    EXPECT_EQ(help.page().printRow(), 2 * text.size());
}

TEST_F(Form3Printing, KeptLinesArePaintedAtTheirRowsOnEveryRedraw) {
    activate(main);
    activate(help);
    // The text has 34 lines, so the second copy starts at row 34, an empty one, and its first
    // words are on row 35. Row 68 is the first row past both copies.
    const qsizetype second = helpText().size();
    // Tall enough to see the second copy; the window's own size overflows.
    help.setFixedSize(help.width(), rowBand(2 * second).bottom() + 1);
    settle();

    // The second grab paints the window again from the kept lines, with nothing printed in
    // between.
    for (int redraw = 0; redraw < 2; ++redraw) {
        const QImage image = help.grab().toImage();
        EXPECT_EQ(darkPixels(image, rowBand(0)), 0) << "the opening empty print";
        EXPECT_GT(darkPixels(image, rowBand(1)), 0) << "first paragraph";
        EXPECT_EQ(darkPixels(image, rowBand(second)), 0) << "second copy's empty print";
        EXPECT_GT(darkPixels(image, rowBand(second + 1)), 0) << "second copy, below the first";
    }
}

TEST_F(Form3Printing, LeadingBlanksIndentTheText) {
    const QImage image = help.grab().toImage();
    const QRect band = rowBand(1);
    const int indent = QFontMetrics(help.font()).horizontalAdvance(QStringLiteral("   "));
    // The indent is three blanks wide in the window's font. The strip left of it, one pixel short,
    // must be empty, and the 40 pixels from it on must show part of the first word.
    EXPECT_EQ(darkPixels(image, QRect(band.left(), band.top(), indent - 1, band.height())), 0);
    EXPECT_GT(darkPixels(image, QRect(indent, band.top(), 40, band.height())), 0);
}

TEST_F(Form3Printing, OkClosesAndTheNextShowingStartsAtTheTop) {
    QTest::mouseClick(help.command1(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(help.isVisible());

    activate(main);
    help.showAndActivate();
    settle();
    EXPECT_TRUE(help.isVisible());
    // Had the first showing's lines been kept, the page would hold 68 lines here instead of 34.
    EXPECT_EQ(help.page().lines(), helpText());
}

TEST(Form3, HelpLinesFitTheWindowWidth) {
    Form3 help;
    const QFontMetrics metrics(help.font());
    for (const QString& line : helpText()) {
        EXPECT_LE(metrics.horizontalAdvance(line), help.clientSize().width()) << line.toStdString();
    }
}

}  // namespace
}  // namespace infowindows
