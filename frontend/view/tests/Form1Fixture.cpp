/*
 * Builds a new main window for each test on a real host file system and process starter, but with
 * a picker the test controls. The parts are created in the order they depend on one another, and
 * the window goes first afterwards. Two helpers turn twips into whole pixels.
 */
#include "frontend/view/tests/Form1Fixture.h"

#include <QTest>
#include <cmath>

namespace frontend::view::test {

void Form1Fixture::SetUp() {
    drives = std::make_unique<platform::DriveMap>(platform::DriveMap::forUser());
    files = std::make_unique<platform::HostFileSystem>(*drives, &names);
    processes = std::make_unique<platform::HostProcessStarter>(*files);
    window =
        std::make_unique<Form1>(platform::Host{*files, *processes, picker,
                                               platform::WindowsPath(QStringLiteral("C:\\Prog"))},
                                names);
}

void Form1Fixture::TearDown() {
    window.reset();
}

QWidget* Form1Fixture::control(const char* name) const {
    QWidget* widget = window->control(QString::fromLatin1(name));
    // An EXPECT, because ASSERT cannot be used in a function that returns a value; callers still
    // receive the null.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

void Form1Fixture::showWindow() {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
}

int pixelsX(const QWidget& window, int twips) {
    return static_cast<int>(std::lround(twips * window.logicalDpiX() / 1440.0));
}

int pixelsY(const QWidget& window, int twips) {
    return static_cast<int>(std::lround(twips * window.logicalDpiY() / 1440.0));
}

}  // namespace frontend::view::test
