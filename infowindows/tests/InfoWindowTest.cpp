/*
 * Runs one set of checks over both information windows, taking the expected captions, sizes and
 * button data from a table of cases. Each test makes its own window from the case's factory, so no
 * printed text, position or toggle state passes from one test to the next. The tests cover the
 * state after construction, centring over repeated showings, and closing by button or key. Where a
 * test shows or closes a window, it calls settle() before looking at the result.
 */
#include <QFontInfo>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "infowindows/tests/WidgetTestSupport.h"
#include "infowindows/view/Form2.h"
#include "infowindows/view/Form3.h"

namespace infowindows {
namespace {

using test::settle;

// There are 1440 twips to the inch: at 96 dots per inch, 2385 twips become 2385 * 96 / 1440 = 159
// pixels.
int px(const QWidget& w, int twips) {
    return qRound(twips * w.screen()->logicalDotsPerInch() / 1440.0);
}

// Holds a factory rather than a window, because cases are built during static initialisation and a
// QWidget needs a QApplication first.
struct WindowCase {
    const char* name;
    std::function<std::unique_ptr<InfoWindow>()> make;
    const char* caption;
    int clientW, clientH;  // twips
    const char* button;
    int buttonX, buttonY, buttonW, buttonH;  // twips
    double buttonPoints;
    bool whiteBackground;
};

const WindowCase kWindows[] = {
    {"Form2", [] { return std::make_unique<Form2>(); }, " A propos", 2385, 1995, "O K", 480, 1320,
     1455, 495, 12, false},
    {"Form3", [] { return std::make_unique<Form3>(); }, " Aide", 6375, 7440, "OK", 2520, 6840, 1455,
     495, 13.5, true},
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

class InfoWindowBuild : public testing::TestWithParam<WindowCase> {};

TEST_P(InfoWindowBuild, CaptionSizeFontsButtonAndIcon) {
    const WindowCase& c = GetParam();
    // This window is never shown, so the checks below see what construction alone has set up.
    const std::unique_ptr<InfoWindow> w = c.make();
    EXPECT_EQ(w->objectName(), QString::fromLatin1(c.name));
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->parentWidget(), nullptr);
    EXPECT_EQ(w->size(), QSize(px(*w, c.clientW), px(*w, c.clientH)));

    const QFont font = w->font();
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 8.25);
    EXPECT_TRUE(font.bold());
    // QFontInfo reports the font Qt really matched, not the one requested, so this fails if the
    // substitution does not end in that family.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Serif"));

    QPushButton* button = w->command1();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->objectName(), QStringLiteral("Command1"));
    EXPECT_EQ(button->text(), QString::fromUtf8(c.button));
    EXPECT_EQ(button->geometry(),
              QRect(px(*w, c.buttonX), px(*w, c.buttonY), px(*w, c.buttonW), px(*w, c.buttonH)));
    EXPECT_DOUBLE_EQ(button->font().pointSizeF(), c.buttonPoints);
    EXPECT_TRUE(button->font().bold());
    EXPECT_EQ(QFontInfo(button->font()).family(), QStringLiteral("Liberation Serif"));

    const QImage icon = w->windowIcon().pixmap(32, 32).toImage();
    ASSERT_EQ(icon.size(), QSize(32, 32));
    EXPECT_GT(test::darkPixels(icon, icon.rect()), 0) << "drawn, not blank";

    // Nothing has been printed and the button starts further in, so this pixel shows the bare
    // background.
    const QColor corner = w->grab().toImage().pixelColor(2, 2);
    if (c.whiteBackground) {
        EXPECT_EQ(corner, QColor(Qt::white));
    } else {
        EXPECT_EQ(corner, QPalette().color(QPalette::Window));
    }
}

TEST_P(InfoWindowBuild, CentresItselfAtLoadOnly) {
    const std::unique_ptr<InfoWindow> w = GetParam().make();
    const QRect screen = w->screen()->geometry();
    // Compares opposite margins of the frame, title bar included. The tolerance of 1 covers an odd
    // remainder: a frame 165 wide on a screen 800 wide leaves 635, split as 317 and 318.
    auto expectCentred = [&](const char* when) {
        const QRect frame = w->frameGeometry();
        EXPECT_NEAR(frame.left() - screen.left(), screen.right() - frame.right(), 1) << when;
        EXPECT_NEAR(frame.top() - screen.top(), screen.bottom() - frame.bottom(), 1) << when;
    };
    w->show();
    settle();
    expectCentred("first showing");

    // Moved by the user, the open window stays where it is when shown again.
    const QPoint moved = w->pos() + QPoint(40, 25);
    w->move(moved);
    w->show();
    settle();
    EXPECT_EQ(w->pos(), moved);

    // Closing ends the showing, so the next show() has to centre the window again instead of
    // keeping the moved position.
    w->command1()->click();
    settle();
    w->show();
    settle();
    expectCentred("showing after a close");
    w->close();
}

TEST_P(InfoWindowBuild, CommandOneClosesTheWindow) {
    const std::unique_ptr<InfoWindow> w = GetParam().make();
    w->showAndActivate();
    settle();
    ASSERT_TRUE(w->isVisible());
    w->command1()->click();
    settle();
    EXPECT_FALSE(w->isVisible());
    // The window object is still owned by w after closing, so its page can be read here.
    EXPECT_TRUE(w->page().lines().isEmpty()) << "closing ends the showing's surface";
}

// Return and keypad Enter press the focused button, as Space does; Escape
// anywhere in the window closes it as the button does.
TEST_P(InfoWindowBuild, KeysPressTheButtonOrCloseTheWindow) {
    struct KeyCase {
        const char* what;
        // Picks the widget that receives the key from the window made for that round; the lambdas
        // capture nothing, so they convert to plain function pointers.
        QWidget* (*target)(InfoWindow&);
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const KeyCase cases[] = {
        {"Return on the button", [](InfoWindow& i) -> QWidget* { return i.command1(); },
         Qt::Key_Return, Qt::NoModifier},
        {"keypad Enter on the button", [](InfoWindow& i) -> QWidget* { return i.command1(); },
         Qt::Key_Enter, Qt::KeypadModifier},
        {"Escape on the button", [](InfoWindow& i) -> QWidget* { return i.command1(); },
         Qt::Key_Escape, Qt::NoModifier},
        {"Escape on the window", [](InfoWindow& i) -> QWidget* { return &i; }, Qt::Key_Escape,
         Qt::NoModifier},
    };
    for (const KeyCase& k : cases) {
        // A new object each time: About's toggle would close a second showing.
        const std::unique_ptr<InfoWindow> w = GetParam().make();
        w->showAndActivate();
        settle();
        ASSERT_TRUE(w->isVisible()) << k.what;
        int clicks = 0;
        // The lambda refers to the local clicks, which is destroyed before w because w is declared
        // earlier. The connection is therefore cut by hand once the key has been handled.
        const QMetaObject::Connection counted =
            QObject::connect(w->command1(), &QPushButton::clicked, [&clicks] { ++clicks; });
        QTest::keyClick(k.target(*w), k.key, k.modifiers);
        settle();
        QObject::disconnect(counted);
        EXPECT_FALSE(w->isVisible()) << k.what;
        EXPECT_EQ(clicks, 1) << k.what << ": the button is pressed once";
        EXPECT_FALSE(w->command1()->isDefault());
        EXPECT_FALSE(w->command1()->autoDefault()) << "the button keeps the plain look";
    }
}

// The case name becomes the end of the test name, as in
// Windows/InfoWindowBuild.CommandOneClosesTheWindow/Form2, so names in the table must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Windows, InfoWindowBuild, testing::ValuesIn(kWindows),
                         [](const testing::TestParamInfo<WindowCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace infowindows
