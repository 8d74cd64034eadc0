#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "infowindows/tests/WidgetTestSupport.h"
#include "infowindows/view/Form2.h"
#include "infowindows/view/Form3.h"

namespace infowindows {
namespace {

// The program runs until its last window closes: closing the main window with
// both information windows open leaves them open and the program running.
TEST(TopLevelWindows, InfoWindowsOutliveTheMainWindow) {
    ASSERT_TRUE(QApplication::quitOnLastWindowClosed());
    QWidget main;  // stands for the main window
    Form2 about;
    Form3 help;
    main.show();
    about.showAndActivate();
    help.showAndActivate();  // Help active: closing the main window activates nothing
    test::settle();
    ASSERT_TRUE(about.isVisible());
    ASSERT_TRUE(help.isVisible());

    bool bothOpenAfterMainClosed = false;
    bool infoWindowsClosing = false;
    bool endedTooEarly = false;
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp,
                     [&] { endedTooEarly = !infoWindowsClosing; });

    QTimer::singleShot(0, &main, [&] {
        main.close();
        // A later turn of the event loop: the program would have ended by now.
        QTimer::singleShot(0, &help, [&] {
            bothOpenAfterMainClosed = about.isVisible() && help.isVisible();
            infoWindowsClosing = true;
            about.command1()->click();
            help.command1()->click();
        });
    });
    // Only a guard against a hang if the program never ends.
    QTimer::singleShot(60'000, qApp, [] { QCoreApplication::exit(2); });

    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(bothOpenAfterMainClosed);
    EXPECT_TRUE(infoWindowsClosing) << "the program ended with the main window";
    EXPECT_FALSE(endedTooEarly);
    EXPECT_FALSE(about.isVisible());
    EXPECT_FALSE(help.isVisible());
}

}  // namespace
}  // namespace infowindows
