/*
 * Passes each report to the inner sink on the calling thread, then copies what the window needs
 * into a closure and queues it on the window's event loop. Cancelling goes the other way: the
 * button's click sets a flag here, which the runner learns of when it next calls
 * cancelRequested().
 */
#include "convertimg/progress/view/WindowProgressSink.h"

#include <QMetaObject>

#include "convertimg/progress/view/ProgressWindow.h"

namespace convertimg {

WindowProgressSink::WindowProgressSink(ProgressSink& inner, ProgressWindow& window,
                                       StopRequester stop)
    : inner_(inner), window_(&window), stop_(stop) {
    QObject::connect(&window, &ProgressWindow::cancelClicked, &window, [this] { requestCancel(); });
}

template <typename F>
void WindowProgressSink::post(F&& call) {
    // With the window as context the call is dropped if the window is gone.
    QMetaObject::invokeMethod(window_, std::forward<F>(call), Qt::QueuedConnection);
}

void WindowProgressSink::started(int totalFiles, const std::string& resultFolder) {
    inner_.started(totalFiles, resultFolder);
    auto* window = window_;
    // Turned into a QString of its own first: the closure runs after this call has returned, when
    // the caller's string may be gone.
    const QString folder = QString::fromStdString(resultFolder);
    post([window, totalFiles, folder] { window->runStarted(totalFiles, folder); });
}

void WindowProgressSink::fileStarted(const std::string& source) {
    inner_.fileStarted(source);
    auto* window = window_;
    const QString path = QString::fromStdString(source);
    post([window, path] { window->fileStarted(path); });
}

void WindowProgressSink::fileFinished(const FileReport& report) {
    inner_.fileFinished(report);
    auto* window = window_;
    post([window, report] { window->fileFinished(report); });
}

void WindowProgressSink::finished() {
    inner_.finished();
    auto* window = window_;
    post([window] { window->runFinished(); });
}

bool WindowProgressSink::cancelRequested() {
    // cancel_ stays set once stored, so a sink serves a single run.
    return cancel_.load() || inner_.cancelRequested();
}

}  // namespace convertimg
