// The main window as its user drives it: groups, defaults, slider, keyboard,
// buttons, and the end of the program.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <string_view>
#include <vector>

#include "frontend/view/ProgramEnd.h"
#include "frontend/view/tests/Form1Fixture.h"

namespace frontend::view::test {
namespace {

// The same text the layout table expects in Text1. A later test also reads it as the sign that a
// run got under way, since it must still stand after Ouvrir.
const QString kStatusAfterLoad = QStringLiteral("Résultat en C:\\Windows\\Temp\\Pelvar");

// One exclusive set of option buttons. The container only labels failure messages; the options
// need at least two names, because the click test below selects the first or last one as the
// "other" button.
struct Group {
    const char* container;
    std::vector<const char*> options;
};

// Built on the first call and shared by the tests in this file. The order of groups and names
// matters: checkedOptions reports in it.
const std::vector<Group>& groups() {
    static const std::vector<Group> kGroups = {
        {"Frame3", {"Option1", "Option4", "Option5", "Option6", "Option7", "Option8", "Option9"}},
        {"Form1",
         {"Option10", "Option13", "Option14", "Option15", "Option16", "Option17", "Option18",
          "Option19", "Option20", "Option22"}},
        {"Frame5", {"Option23", "Option24"}},
        {"Frame1", {"Option25", "Option26"}},
    };
    return kGroups;
}

// Gives null when the control is missing or is not a radio button, so a control of the wrong kind
// fails like an absent one.
QRadioButton* option(const Form1& window, const char* name) {
    return qobject_cast<QRadioButton*>(window.control(QString::fromLatin1(name)));
}

// Lists checked names in table order, not in the order they were clicked. Tests that build their
// expectation in another order must sort both lists first.
QStringList checkedOptions(const Form1& window) {
    QStringList checked;
    for (const Group& group : groups()) {
        for (const char* name : group.options) {
            if (window.isChecked(QString::fromLatin1(name))) {
                checked.append(name);
            }
        }
    }
    return checked;
}

// Clicks 10 pixels from the left edge at half height. The assertion ends just this helper: a null
// widget is recorded as a failure, but the calling test goes on.
void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(10, widget->height() / 2));
}

using Form1Window = Form1Fixture;

TEST_F(Form1Window, LoadSelectsTheDefaultsAndCreatesTheResultFolder) {
    // One name per group, in table order, so a group with no selection or with two would also fail
    // here.
    EXPECT_EQ(checkedOptions(*window),
              QStringList({"Option1", "Option17", "Option24", "Option26"}));
    EXPECT_EQ(window->sliderValue(), 80);
    EXPECT_EQ(window->statusText(), kStatusAfterLoad);
    // The window works with Windows paths; resolve gives the host path behind one, or no value,
    // hence the check before it is dereferenced.
    const auto folder =
        files->resolve(platform::WindowsPath(QStringLiteral("C:\\Windows\\Temp\\Pelvar")));
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(QFileInfo(*folder).isDir()) << folder->toStdString();
}

TEST_F(Form1Window, LoadCentresTheWindowOnItsScreen) {
    // The fixture has only constructed the window at this point, so the position must already be
    // set before the window is first shown. QRect::center rounds to whole pixels, which is why one
    // pixel of difference is allowed on both axes.
    const QRect screen = window->screen()->geometry();
    const QPoint offset = window->frameGeometry().center() - screen.center();
    EXPECT_LE(std::abs(offset.x()), 1) << offset.x();
    EXPECT_LE(std::abs(offset.y()), 1) << offset.y();
}

TEST_F(Form1Window, EachContainerIsOneExclusiveGroup) {
    showWindow();
    for (const Group& group : groups()) {
        for (const char* name : group.options) {
            // The selection carries over from one click to the next, so the expectation starts
            // from what was checked just before. From the defaults, clicking Option4 drops
            // Option1, keeps Option17, Option24 and Option26, and adds Option4.
            const QStringList before = checkedOptions(*window);
            click(option(*window, name));
            // This button alone in its group; every other group as it was.
            QStringList expected;
            for (const QString& kept : before) {
                // Compares the text of the names, because the checked names are QStrings and the
                // table holds character pointers.
                const bool sameGroup =
                    std::any_of(group.options.begin(), group.options.end(),
                                [&](const char* member) { return kept == QLatin1String(member); });
                if (!sameGroup) {
                    expected.append(kept);
                }
            }
            expected.append(QString::fromLatin1(name));
            // The clicked name was appended last, whatever its place in the table, so both lists
            // are sorted to compare them as sets.
            QStringList actual = checkedOptions(*window);
            actual.sort();
            expected.sort();
            EXPECT_EQ(actual, expected) << group.container << " " << name;
        }
    }
}

TEST_F(Form1Window, ClicksInTheGroupsAndOnTheSliderChangeNoStatusText) {
    showWindow();
    // A marker text that differs from the load text, so that even rewriting the load text would be
    // noticed.
    window->setStatusText(QStringLiteral("avant"));
    for (const Group& group : groups()) {
        for (const char* name : group.options) {
            click(option(*window, name));
            EXPECT_EQ(window->statusText(), QStringLiteral("avant")) << name;
        }
    }
    // The slider gets a mouse click near its left end and then a key, so both ways of moving it
    // are covered.
    auto* slider = qobject_cast<QSlider*>(control("Slider1"));
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(5, slider->height() / 2));
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(window->statusText(), QStringLiteral("avant"));
    // The picker records the filter of each request, so an empty list means that no click above
    // asked for a file.
    EXPECT_TRUE(picker.filters.isEmpty());
}

// One key press with the value before and after it; the text is shown when the case fails.
struct SliderKey {
    const char* what;
    Qt::Key key;
    int from;
    int to;
};

class Form1Slider : public Form1Fixture, public ::testing::WithParamInterface<SliderKey> {};

// The key goes straight to the slider, so the window need not be shown. Arrows move by 5 and page
// keys by 10, held within 0 to 100: page down from 95 would reach 105 and stops at 100, page up
// from 3 would reach -7 and stops at 0.
TEST_P(Form1Slider, MovesByItsStep) {
    const SliderKey& k = GetParam();
    auto* slider = qobject_cast<QSlider*>(control("Slider1"));
    ASSERT_NE(slider, nullptr);
    slider->setValue(k.from);
    QTest::keyClick(slider, k.key);
    EXPECT_EQ(slider->value(), k.to) << k.what;
}

// Left, Up and PageUp lower the value; Right, Down and PageDown raise it.
// clang-format off
const SliderKey kSliderKeys[] = {
    {"right arrow", Qt::Key_Right, 80, 85},
    {"down arrow", Qt::Key_Down, 80, 85},
    {"left arrow", Qt::Key_Left, 80, 75},
    {"up arrow", Qt::Key_Up, 80, 75},
    {"page down", Qt::Key_PageDown, 80, 90},
    {"page up", Qt::Key_PageUp, 80, 70},
    {"right arrow at the top", Qt::Key_Right, 100, 100},
    {"down arrow at the top", Qt::Key_Down, 100, 100},
    {"page down near the top", Qt::Key_PageDown, 95, 100},
    {"left arrow at the bottom", Qt::Key_Left, 0, 0},
    {"up arrow at the bottom", Qt::Key_Up, 0, 0},
    {"page up near the bottom", Qt::Key_PageUp, 3, 0},
    {"home", Qt::Key_Home, 80, 0},
    {"end", Qt::Key_End, 80, 100},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Keys, Form1Slider, ::testing::ValuesIn(kSliderKeys));

TEST_F(Form1Window, SliderRangeTicksAndTrackClicks) {
    auto* slider = qobject_cast<QSlider*>(control("Slider1"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 100);
    EXPECT_EQ(slider->tickInterval(), 10);
    EXPECT_NE(slider->tickPosition(), QSlider::NoTicks);
    // The clicks below are aimed at the track ends of a laid out slider, and start from the load
    // value of 80, which leaves the handle clear of both ends.
    showWindow();
    // A click on the track beside the handle moves it one page towards the click.
    QTest::mouseClick(slider, Qt::LeftButton, {},
                      QPoint(slider->width() - 3, slider->height() / 2));
    // 80 plus a page of 10, not a jump to the clicked place near 100. The next click, at the left
    // end, takes the same page back to 80.
    EXPECT_EQ(slider->value(), 90);
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(3, slider->height() / 2));
    EXPECT_EQ(slider->value(), 80);
}

TEST_F(Form1Window, FocusChainFollowsTheTabIndexes) {
    // Tab indexes 1 and up; labels and frames hold places but take no focus.
    const QStringList expected = {
        "Command1", "Command2", "Command3", "Command4", "Option25", "Option26", "Slider1",
        "Option10", "Option13", "Option14", "Option15", "Option16", "Option17", "Option18",
        "Option19", "Option20", "Option22", "Option24", "Option23", "Option1",  "Option4",
        "Option5",  "Option6",  "Option7",  "Option8",  "Option9",  "Text1"};
    QStringList chain;
    // Starts at Text1, the last name expected. The chain is a ring, so the 27 steps lead from
    // Command1 round to Text1 again.
    QWidget* at = control("Text1");
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // Passes over widgets without focus and over inner widgets that the window does not know
        // as controls under their own name.
        do {
            at = at->nextInFocusChain();
        } while (at->focusPolicy() == Qt::NoFocus || window->control(at->objectName()) != at);
        chain.append(at->objectName());
    }
    EXPECT_EQ(chain, expected);
}

// Tab stops: the status box, the buttons, and in each option group its checked button.
QStringList tabStops(Form1& window, qsizetype count) {
    // Sends Tab to whichever widget has the focus and notes where the focus lands, so the result
    // depends on where the caller left it.
    QStringList visited;
    for (qsizetype i = 0; i < count; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // An empty name marks a stop where no widget has the focus or where it went to another
        // window.
        visited.append(focus != nullptr && focus->window() == &window ? focus->objectName()
                                                                      : QString());
    }
    return visited;
}

TEST_F(Form1Window, FocusStartsInTheStatusBoxAndTabStopsOnCheckedButtons) {
    showWindow();
    ASSERT_EQ(QApplication::focusWidget(), control("Text1"));
    // Ten stops make one full round that ends where it began. Seven are fixed controls or groups
    // before Option17; a group counts as one stop however many buttons it has.
    EXPECT_EQ(tabStops(*window, 10),
              QStringList({"Command1", "Command2", "Command3", "Command4", "Option26", "Slider1",
                           "Option17", "Option24", "Option1", "Text1"}));
    // Selects a different button in each of the four groups from code, without clicks, to show
    // that the tab stop moves along with the selection.
    for (const char* name : {"Option25", "Option13", "Option23", "Option9"}) {
        window->check(QString::fromLatin1(name));
    }
    // Puts the start of the second round back in the status box, whatever the selections above did
    // to the focus.
    control("Text1")->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(tabStops(*window, 10),
              QStringList({"Command1", "Command2", "Command3", "Command4", "Option25", "Slider1",
                           "Option13", "Option23", "Option9", "Text1"}));
}

TEST_F(Form1Window, LabelsFramesAndTheLineTakeNoFocus) {
    for (const char* name :
         {"Label1", "Label5", "Frame1", "Frame2", "Frame3", "Frame4", "Frame5", "Line1"}) {
        // The focus chain test skips widgets by this same policy, so a label or frame that began
        // to take focus would turn up there as well.
        EXPECT_EQ(control(name)->focusPolicy(), Qt::NoFocus) << name;
    }
}

// No default or cancel button: Enter presses only the button that has the
// focus, and Escape nothing.
TEST_F(Form1Window, EnterAndEscapePressNothingOutsideAFocusedButton) {
    showWindow();
    for (const char* name : {"Text1", "Option17", "Option24", "Slider1", "Command1"}) {
        QWidget* widget = control(name);
        widget->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            // Enter on a focused button is meant to press it, which the next test covers; here
            // Command1 gets just Escape. The string_view makes this a comparison of text rather
            // than of pointers.
            if (std::string_view(name) == "Command1" && key != Qt::Key_Escape) {
                continue;
            }
            QTest::keyClick(widget, key);
            // A visible window shows that Quitter was not pressed, and an empty picker list that
            // Ouvrir was not.
            EXPECT_TRUE(window->isVisible()) << name << " key " << key;
            EXPECT_TRUE(picker.filters.isEmpty()) << name << " key " << key;
        }
    }
    EXPECT_EQ(window->sliderValue(), 80);
    // A default or auto-default button can answer Enter while another widget has the focus, so
    // both properties must be off.
    for (auto* button : window->findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
    }
}

TEST_F(Form1Window, EnterPressesTheFocusedButton) {
    showWindow();
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    int run = 0;
    // The main Enter key and the one on the numeric pad have different key codes, and the second
    // comes with the keypad modifier.
    for (const Press press :
         {Press{Qt::Key_Return, Qt::NoModifier}, Press{Qt::Key_Enter, Qt::KeypadModifier}}) {
        QWidget* ouvrir = control("Command1");
        ouvrir->setFocus();
        QTest::keyClick(ouvrir, press.key, press.modifiers);
        ++run;
        // The list grows by one per press, to 1 and then 2, so a key that started two runs would
        // fail as well as one that started none.
        EXPECT_EQ(picker.filters.size(), run) << "Ouvrir, key " << press.key;
    }
    // Quitter comes last because it closes the window the earlier presses need.
    QWidget* quitter = control("Command2");
    quitter->setFocus();
    QTest::keyClick(quitter, Qt::Key_Return);
    EXPECT_FALSE(window->isVisible()) << "Quitter";
    EXPECT_TRUE(window->isUnloaded());
}

// The whole face of an option button takes the click, not only its indicator
// and caption: its middle, and its corners.
TEST_F(Form1Window, AClickAnywhereOnAnOptionButtonSelectsIt) {
    showWindow();
    for (const Group& group : groups()) {
        // Each button from a group where another one is selected.
        for (const char* name : group.options) {
            QRadioButton* button = option(*window, name);
            ASSERT_NE(button, nullptr) << name;
            const QRect face = button->rect();
            // The centre, the two right corners and the middle of the bottom edge. QRect corners
            // are the outermost pixels still inside the button, so these points test its very
            // edge.
            for (const QPoint at : {face.center(), face.topRight(), face.bottomRight(),
                                    face.bottomLeft() + QPoint(face.width() / 2, 0)}) {
                // Moves the selection away first, or a click without effect would pass. The first
                // button of a group gives way to the last, the others to the first: before
                // clicking Option23, Option24 is selected. Comparing pointers is enough, as both
                // come from the same list.
                window->check(QString::fromLatin1(
                    name == group.options.front() ? group.options.back() : group.options.front()));
                ASSERT_FALSE(button->isChecked()) << name;
                QTest::mouseClick(button, Qt::LeftButton, {}, at);
                EXPECT_TRUE(button->isChecked()) << name << " at " << at.x() << "," << at.y()
                                                 << " of " << face.width() << "x" << face.height();
            }
        }
    }
    window->setStatusText(QStringLiteral("avant"));
    QTest::mouseClick(option(*window, "Option8"), Qt::LeftButton, {},
                      option(*window, "Option8")->rect().center());
    EXPECT_EQ(window->statusText(), QStringLiteral("avant")) << "a click changes no status text";
    EXPECT_TRUE(picker.filters.isEmpty());
}

TEST_F(Form1Window, OuvrirStartsTheRunWithTheReadFilter) {
    showWindow();
    window->check(QStringLiteral("Option9"));  // read Png
    QTest::mouseClick(control("Command1"), Qt::LeftButton);
    // Exactly one request, with the filter that belongs to the selected read format.
    EXPECT_EQ(picker.filters, QStringList({"Images Png (*.png)"}));
    // The test gives the picker no answer, so the run ends with the message for no chosen file.
    EXPECT_EQ(window->statusText(), QStringLiteral("Aucun fichier sélectionné"));
}

// Matches the exact title, including the leading space the information windows have, and gives
// null when no visible window has it.
QWidget* visibleWindowTitled(const QString& title) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowTitle() == title) {
            return top;
        }
    }
    return nullptr;
}

TEST_F(Form1Window, APreposAndAideOpenTheInformationWindows) {
    struct Case {
        const char* button;
        const char* title;
    };
    for (const Case& c : {Case{"Command3", " A propos"}, Case{"Command4", " Aide"}}) {
        // Brings the main window back to the front, since the window opened in the previous round
        // had covered or deactivated it.
        showWindow();
        QTest::mouseClick(control(c.button), Qt::LeftButton);
        QWidget* info = visibleWindowTitled(QString::fromUtf8(c.title));
        ASSERT_NE(info, nullptr) << c.button;
        EXPECT_NE(info, window.get());
        EXPECT_TRUE(info->isWindow());
        // Closed so that it does not stay open into the next round or the next test.
        info->close();
    }
}

TEST_F(Form1Window, QuitterUnloadsAndEmptiesTheStagingFolder) {
    // Prepares the staging folder as if a run had left a copy in it; opening the file for writing
    // is enough to create it.
    ASSERT_TRUE(files->makeDir(platform::WindowsPath(QStringLiteral("C:\\Windows\\Temp\\Tempo"))));
    const QString staged =
        *files->resolve(platform::WindowsPath(QStringLiteral("C:\\Windows\\Temp\\Tempo")));
    QFile copy(staged + QStringLiteral("/A.BMP"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.close();
    showWindow();
    // Attached before the click, because the signal is emitted while the window closes.
    QSignalSpy unloaded(window.get(), &Form1::unloaded);
    QTest::mouseClick(control("Command2"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(unloaded.count(), 1);
    // The folder itself must be gone, not merely the file inside it.
    EXPECT_FALSE(QFileInfo::exists(staged)) << staged.toStdString();
    // The result folder stays.
    EXPECT_TRUE(QFileInfo(*files->resolve(
                              platform::WindowsPath(QStringLiteral("C:\\Windows\\Temp\\Pelvar"))))
                    .isDir());
}

TEST_F(Form1Window, ProgramEndsWhenItsLastWindowIsClosed) {
    ProgramEnd end(*window);
    QSignalSpy finished(&end, &ProgramEnd::finished);
    QWidget other;  // an About or Help window left open
    other.show();
    showWindow();
    window->close();
    // Lets events that closing has queued run before the signal is counted; without it, a late
    // signal would slip past the check for zero.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0) << "while another window is open";
    other.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(Form1Window, ProgramEndsWithTheMainWindowAlone) {
    ProgramEnd end(*window);
    QSignalSpy finished(&end, &ProgramEnd::finished);
    showWindow();
    window->hide();  // hidden without closing: not unloaded, the program goes on
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);
    // Shown again so that the close acts on a visible window, and the single signal can be put
    // down to closing rather than hiding.
    window->show();
    window->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(Form1Window, ProgramWaitsForTheStagingCleanUp) {
    // A converter that runs until the test releases it, in the program's folder C:\Prog.
    const QString release = QDir::home().filePath(QStringLiteral("release"));
    const QString program = *files->resolve(platform::WindowsPath(QStringLiteral("C:\\Prog")));
    ASSERT_TRUE(QDir().mkpath(program));
    // Stands in C:\Prog, the program folder the fixture hands to the window, and must be made
    // executable below before it can be started.
    QFile converter(program + QStringLiteral("/ConvertImg"));
    ASSERT_TRUE(converter.open(QIODevice::WriteOnly));
    converter.write(QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.05; done\n")
                        .arg(release)
                        .toUtf8());
    converter.close();
    converter.setPermissions(converter.permissions() | QFile::ExeOwner);
    // A picked file under a profile folder is staged before the converter starts.
    const QString profile = QDir::home().filePath(QStringLiteral("Mes documents"));
    ASSERT_TRUE(QDir().mkpath(profile));
    QFile picked(profile + QStringLiteral("/a.bmp"));
    ASSERT_TRUE(picked.open(QIODevice::WriteOnly));
    picked.close();
    // The picker answers with a Windows path, so the host path of the file is translated first.
    picker.answer = *drives->toWindows(picked.fileName());

    ProgramEnd end(*window);
    QSignalSpy finished(&end, &ProgramEnd::finished);
    showWindow();
    QTest::mouseClick(control("Command1"), Qt::LeftButton);
    ASSERT_EQ(window->statusText(), kStatusAfterLoad) << "the converter did not start";
    // Closes while the script is still waiting: the window goes, but the clean-up stays pending
    // and the program may not end yet.
    window->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->logic().cleanupPending());
    EXPECT_EQ(finished.count(), 0) << "ended while a converter still reads the staged copies";

    // Opening for writing creates the file, and the temporary object closes it at once.
    QFile(release).open(QIODevice::WriteOnly);
    // Waits up to 20 seconds while events are processed, so that the end of the converter can be
    // noticed and the clean-up can run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));
    EXPECT_FALSE(window->logic().cleanupPending());
}

}  // namespace
}  // namespace frontend::view::test
