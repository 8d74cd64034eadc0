/*
 * Checks what Qt's accessibility interface reports for the information windows: role, name,
 * printed text, description and character positions. The fixture keeps a plain main window active,
 * so that showing About or Help activates it from another window of the program, which is what
 * makes it print. Expected values are rebuilt from the text lists and font metrics. The tests let
 * queued events settle after a showing, closing or activation before they read anything.
 */
#include <QAccessible>
#include <QFontMetrics>
#include <QPushButton>

#include <gtest/gtest.h>

#include "infowindows/core/InfoTexts.h"
#include "infowindows/tests/WidgetTestSupport.h"
#include "infowindows/view/Form2.h"
#include "infowindows/view/Form3.h"

namespace infowindows {
namespace {

using test::activate;
using test::settle;

// Builds the expected description separately from the view's own code: lines "  A", "", "B" give
// "A", a line feed, "B".
QString spoken(const QStringList& lines) {
    QStringList said;
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty()) {
            said.append(line.trimmed());
        }
    }
    return said.join(QLatin1Char('\n'));
}

// The window as assistive technology reads it: a dialog named by its caption,
// whose text is what it printed, line by line, and whose description is the
// same lines without their indentation (what a screen reader says).
class InfoWindowRead : public testing::Test {
  protected:
    void SetUp() override {
        main.resize(300, 200);
        main.show();
        activate(main);
    }
    void TearDown() override {
        about.close();
        help.close();
        main.close();
        settle();
    }
    static QAccessibleInterface* read(QWidget& window) {
        return QAccessible::queryAccessibleInterface(&window);
    }
    // The placeholder turns an absent text interface into a failed comparison instead of a null
    // dereference.
    static QString allText(QAccessibleInterface& iface) {
        QAccessibleTextInterface* text = iface.textInterface();
        return text == nullptr ? QStringLiteral("<no text>")
                               : text->text(0, text->characterCount());
    }

    QWidget main;
    Form2 about;
    Form3 help;
};

TEST_F(InfoWindowRead, ADialogWithItsPrintedText) {
    for (InfoWindow* window : {static_cast<InfoWindow*>(&about), static_cast<InfoWindow*>(&help)}) {
        // Fetched once and used through showing and closing, because closing clears the printed
        // page but keeps the window object.
        QAccessibleInterface* iface = read(*window);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Dialog) << window->objectName().toStdString();
        EXPECT_EQ(allText(*iface), QString()) << "nothing printed before it is shown";
        window->showAndActivate();
        settle();
        const QStringList text = window == &about ? aboutText() : helpText();
        EXPECT_EQ(iface->text(QAccessible::Name), window->windowTitle());
        EXPECT_EQ(allText(*iface), text.join(QLatin1Char('\n')));
        EXPECT_EQ(iface->text(QAccessible::Description), spoken(text));
        QAccessibleInterface* button = read(*window->command1());
        EXPECT_EQ(button->text(QAccessible::Name), window->command1()->text());
        EXPECT_FALSE(button->text(QAccessible::Description).isEmpty());
        window->close();
        settle();
        EXPECT_EQ(allText(*iface), QString()) << "a closed window has no text left";
        // Hands activation back, so that the next window in the loop is again activated from
        // another window.
        activate(main);
    }
}

TEST_F(InfoWindowRead, HelpPrintedTwiceReadsTwice) {
    help.showAndActivate();
    settle();
    // Leaving for the main window and coming back is a second activation within one showing, so
    // nothing is cleared in between.
    activate(main);
    activate(help);
    const QString once = helpText().join(QLatin1Char('\n'));
    EXPECT_EQ(allText(*read(help)), once + QLatin1Char('\n') + once);
}

// Each character lies where it was printed: on its line's row, after the
// characters before it; the point inside it gives its offset back.
TEST_F(InfoWindowRead, CharactersLieWhereTheyWerePrinted) {
    help.showAndActivate();
    settle();
    QAccessibleTextInterface* text = read(help)->textInterface();
    ASSERT_NE(text, nullptr);
    const QString all = text->text(0, text->characterCount());
    const QFontMetrics metrics(help.font());
    const QStringList lines = helpText();
    int offset = 0;
    for (qsizetype row = 0; row < lines.size(); ++row) {
        // Samples columns 0, 7, 14 and so on; an empty line gives no sample but still takes one
        // offset for its line feed.
        for (qsizetype column = 0; column < lines[row].size(); column += 7) {
            const QRect rect = text->characterRect(offset + static_cast<int>(column));
            const QPoint local = help.mapFromGlobal(rect.topLeft());
            EXPECT_EQ(local.y(), row * metrics.height()) << row << "," << column;
            EXPECT_EQ(local.x(), metrics.horizontalAdvance(lines[row].left(column)));
            if (lines[row][column] != QLatin1Char(' ')) {
                EXPECT_EQ(text->offsetAtPoint(rect.center()), offset + column)
                    << "'" << all.mid(offset + column, 1).toStdString() << "' at " << row << ","
                    << column;
            }
        }
        // The 1 is the line feed. Lines of 5 and 3 characters start at offsets 0 and 6 and leave
        // offset at 10, while the text has 9 characters, hence the - 1 after the loop.
        offset += static_cast<int>(lines[row].size()) + 1;
    }
    EXPECT_EQ(offset - 1, text->characterCount());
    EXPECT_EQ(text->offsetAtPoint(help.mapToGlobal(QPoint(1, help.height() - 1))), -1)
        << "below the text";
}

}  // namespace
}  // namespace infowindows
