/*
 * Drives the About window through real activations and checks that `aig`, the printed page and the
 * visibility change together. The fixture puts a plain main window beside it; the tests activate
 * one or the other, or click the button, and then read About's state. `aig` goes 0, 1, 0 with
 * successive activations and outlives a closing, so the order of presses within a test decides
 * what each one does. The last two tests leave the fixture: one measures the text, the other uses
 * the program-wide windows.
 */
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "infowindows/core/InfoTexts.h"
#include "infowindows/tests/WidgetTestSupport.h"
#include "infowindows/view/Form2.h"
#include "infowindows/view/Form3.h"
#include "infowindows/view/InfoWindowInstances.h"
#include "infowindows/view/InfoWindows.h"

namespace infowindows {
namespace {

using test::activate;
using test::settle;

// The About window over a plain window standing for the main window, which is
// active whenever the user presses "A Propos" on it.
class Form2Sequence : public testing::Test {
  protected:
    void SetUp() override {
        main.setWindowTitle(QStringLiteral("Conversion d'images"));
        main.resize(300, 200);
        main.show();
        activate(main);
    }
    // About goes first: closing the main window under an open About is the special case that
    // ClosingTheMainWindowLeavesItOpen sets up on purpose.
    void TearDown() override {
        about.close();
        main.close();
        settle();
    }
    // "A Propos" on the main window.
    void pressAPropos() {
        // The main window takes the activation first; an open About that still held it would get
        // no new one from a second press.
        activate(main);
        about.showAndActivate();
        settle();
    }
    void pressOk() {
        QTest::mouseClick(about.command1(), Qt::LeftButton);
        settle();
    }

    QWidget main;
    Form2 about;
    test::WindowEventLog log{about};
};

TEST_F(Form2Sequence, FirstAProposShowsTheText) {
    pressAPropos();
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.page().lines(), aboutText());
    EXPECT_EQ(about.aig(), 1);
}

// `aig` is 1 after the first press, stays 1 through O K, drops to 0 on the second press and is 1
// again after the third.
TEST_F(Form2Sequence, AfterOkTheNextOpensAndClosesAtOnceAndTheOneAfterShowsAgain) {
    pressAPropos();
    pressOk();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.aig(), 1) << "O K must not reset aig";

    // Drops the events of the first showing, so the counts of 1 below belong to the second press
    // alone.
    log.reset();
    pressAPropos();
    // Visibility alone cannot tell a window that opened and closed at once from one that never
    // opened; the event counts can.
    EXPECT_EQ(log.count(QEvent::Show), 1) << "the window opens";
    EXPECT_EQ(log.count(QEvent::WindowActivate), 1);
    EXPECT_FALSE(about.isVisible()) << "and closes at once";
    EXPECT_EQ(about.aig(), 0);

    pressAPropos();
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.page().lines(), aboutText()) << "a fresh showing, one copy of the text";
    EXPECT_EQ(about.aig(), 1);
}

TEST_F(Form2Sequence, ClickOnTheMainWindowAndBackClosesIt) {
    pressAPropos();
    activate(main);
    EXPECT_TRUE(about.isVisible()) << "losing the activation does nothing";
    EXPECT_EQ(about.page().lines(), aboutText());

    activate(about);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.aig(), 0);

    pressAPropos();
    EXPECT_TRUE(about.isVisible()) << "cleared aig: the next showing prints again";
    EXPECT_EQ(about.page().lines(), aboutText());
}

TEST_F(Form2Sequence, AProposWhileOpenClosesIt) {
    pressAPropos();
    pressAPropos();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.aig(), 0);
}

// The main window closes ("Quitter") while About is open; the window manager
// then gives the focus to About, which the person did not ask for.
TEST_F(Form2Sequence, ClosingTheMainWindowLeavesItOpen) {
    pressAPropos();
    activate(main);
    main.close();
    settle();
    activate(about);
    EXPECT_TRUE(about.isVisible()) << "the focus handed on is no activation of the person's";
    EXPECT_EQ(about.page().lines(), aboutText());
    EXPECT_EQ(about.aig(), 1);

    // A later activation that follows another window is the person's again.
    QWidget other;
    other.show();
    // About already holds the activation, so another window has to take it before activate(about)
    // can bring a new one.
    activate(other);
    activate(about);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.aig(), 0);
    other.close();
}

TEST(Form2, AboutLinesFitTheWindow) {
    Form2 about;
    const QFontMetrics metrics(about.font());
    for (const QString& line : aboutText()) {
        EXPECT_LE(metrics.horizontalAdvance(line), about.clientSize().width())
            << line.toStdString();
    }
    // Six printed lines end above the button.
    EXPECT_LE(metrics.height() * aboutText().size(), about.command1()->geometry().top());
}

// The windows behind aboutWindow() and helpWindow() outlive the test, so its first showAbout()
// needs `aig` still at 0, with no earlier activation in the same process. The three showings of
// About then print, close at once and print again.
TEST(InfoWindowsEntryPoints, KeepOneObjectEachForTheProgramsLife) {
    showAbout();
    settle();
    Form2* const about = &aboutWindow();
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->page().lines(), aboutText());
    about->command1()->click();
    settle();

    showAbout();
    settle();
    EXPECT_EQ(&aboutWindow(), about);
    EXPECT_FALSE(about->isVisible()) << "aig survived the closing";

    showHelp();
    settle();
    Form3* const help = &helpWindow();
    EXPECT_TRUE(help->isVisible());
    showAbout();
    settle();
    EXPECT_EQ(&aboutWindow(), about);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(&helpWindow(), help);
}

}  // namespace
}  // namespace infowindows
