/*
 * Runs a batch on a worker thread while the calling thread turns Qt's event loop, so widgets are
 * touched on one thread only. The worker posts its end to the window, and run() returns once the
 * window is done and the worker joined.
 */
#include "convertimg/progress/view/WindowSession.h"

#include <QApplication>
#include <QEventLoop>

#include <thread>

#include "viewkit/FontSubstitutes.h"

namespace convertimg {

WindowSession::WindowSession(ProgressSink& inner, StopRequester stop,
                             ProgressWindow::Options options)
    : window_(options), sink_(inner, window_, stop) {}

int WindowSession::run(const BatchRun& batch) {
    QEventLoop loop;
    // Connected before the window shows and the worker starts, so that no done goes unheard.
    QObject::connect(&window_, &ProgressWindow::done, &loop, &QEventLoop::quit);
    window_.show();

    int status = 0;
    std::thread worker([&] {
        status = batch(sink_);
        QMetaObject::invokeMethod(
            &window_, [this] { window_.endBatch(); }, Qt::QueuedConnection);
    });
    loop.exec();
    // The worker writes status; only after the join may this thread read it.
    worker.join();

    // A stopped run has not converted what was asked, whatever the runner said.
    return status == 0 && window_.tally().stopped() ? 1 : status;
}

int runInWindow(ProgressSink& inner, const BatchRun& batch, const std::string& platform,
                StopRequester stop) {
    qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform));
    // Static because QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "ConvertImg";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // Closing the window must not quit the application: only done ends the session's loop.
    app.setQuitOnLastWindowClosed(false);
    viewkit::installFontSubstitutes();
    WindowSession session(inner, stop);
    return session.run(batch);
}

}  // namespace convertimg
