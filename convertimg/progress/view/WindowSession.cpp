#include "convertimg/progress/view/WindowSession.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <thread>

#include "viewkit/view/FontSubstitutes.h"
#include "viewkit/view/ProgramIcon.h"

namespace convertimg {

WindowSession::WindowSession(ProgressSink& inner, StopRequester stop,
                             ProgressWindow::Options options, StopSignalReader signalled)
    : window_(options), sink_(inner, window_, stop), signalled_(signalled) {}

int WindowSession::run(const BatchRun& batch) {
    QEventLoop loop;
    QObject::connect(&window_, &ProgressWindow::done, &loop, &QEventLoop::quit);
    // The signal handler may not touch Qt: the event loop looks for its mark.
    QTimer signalWatch;
    signalWatch.setInterval(std::chrono::milliseconds(50));
    QObject::connect(&signalWatch, &QTimer::timeout, &window_, [this, &signalWatch] {
        if (signalled_() == 0) {
            return;
        }
        signalWatch.stop();
        window_.close();
    });
    signalWatch.start();
    window_.show();

    int status = 0;
    std::thread worker([&] {
        status = batch(sink_);
        QMetaObject::invokeMethod(
            &window_, [this] { window_.endBatch(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();

    // A stopped run has not converted what was asked, whatever the runner said.
    return status == 0 && window_.tally().stopped() ? 1 : status;
}

int runInWindow(ProgressSink& inner, const BatchRun& batch, const std::string& platform,
                StopRequester stop, StopSignalReader signalled) {
    qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform));
    static int argc = 1;
    // The name X11 desktops know the window by (WM_CLASS): the desktop
    // entry's StartupWMClass, the main window's, so that both are one application.
    static char name[] = "conversion-images";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    // The program's desktop entry and icon: the window is the application's own.
    QGuiApplication::setDesktopFileName(QStringLiteral(CONVIMG_APP_ID));
    QGuiApplication::setWindowIcon(viewkit::programIcon());
    viewkit::installFontSubstitutes();
    WindowSession session(inner, stop, {}, signalled);
    return session.run(batch);
}

}  // namespace convertimg
