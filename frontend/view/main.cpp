#include <QApplication>
#include <cstdio>
#include <optional>
#include <string>

#include "frontend/view/AppSetup.h"
#include "frontend/view/Form1.h"
#include "frontend/view/ProgramEnd.h"
#include "frontend/view/QtFilePicker.h"
#include "platform/DriveMap.h"
#include "platform/HostFileSystem.h"
#include "platform/HostProcessStarter.h"
#include "platform/ProgramFolder.h"
#include "shortnames/ShortNames.h"
#include "viewkit/view/DisplayProbe.h"

// The program reads no command-line arguments: every start begins from the
// window's defaults.
int main(int argc, char* argv[]) {
    // Qt aborts, in English, where it cannot open its platform: looked at first.
    std::optional<std::string> platform = viewkit::windowPlatform();
    if (!platform) {
        platform = viewkit::platformWithoutDisplay();
    }
    if (!platform) {
        std::fprintf(stderr, "conversion-images : la fenêtre ne peut pas s'ouvrir, %s.\n",
                     viewkit::noDisplayReason().c_str());
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platform));
    QApplication app(argc, argv);
    // The installed desktop entry's name, so that a desktop shows its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(CONVIMG_APP_ID));
    QCoreApplication::setApplicationVersion(QStringLiteral(CONVIMG_VERSION));
    frontend::view::setUpApplication(app);

    const platform::DriveMap drives = platform::DriveMap::forUser();
    shortnames::ShortNames names;
    platform::HostFileSystem files(drives, &names);
    platform::HostProcessStarter processes(files);
    frontend::view::QtFilePicker picker(drives);
    platform::Host host{files, processes, picker, platform::programFolderWindows(drives)};

    frontend::view::Form1 window(host, names);
    frontend::view::ProgramEnd end(window);
    QObject::connect(&end, &frontend::view::ProgramEnd::finished, &app, &QApplication::quit);
    window.show();
    return app.exec();
}
