#include "viewkit/ProgramActivation.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace viewkit {
namespace {

// The program's active window before the activation being delivered: the
// application reports a new focus window only after the window's own
// activation event. Focus leaving for another program (null) does not change
// it; a window that is hidden is no longer the active one.
struct LastActive {
    QPointer<QWindow> window;
    QMetaObject::Connection hidden;

    void set(QWindow* now) {
        if (now == nullptr || now == window) {
            return;
        }
        QObject::disconnect(hidden);
        window = now;
        hidden = QObject::connect(now, &QWindow::visibleChanged, now, [this](bool visible) {
            if (!visible) {
                window = nullptr;
            }
        });
    }
};

LastActive& lastActive() {
    static LastActive last;
    return last;
}

}  // namespace

void followProgramFocus() {
    static QPointer<QGuiApplication> followed;
    if (qGuiApp == nullptr || followed == qGuiApp) {
        return;
    }
    followed = qGuiApp;
    lastActive().set(QGuiApplication::focusWindow());
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp,
                     [](QWindow* now) { lastActive().set(now); });
}

bool activatedWithinProgram(const QWidget& window) {
    followProgramFocus();
    return lastActive().window != window.windowHandle();
}

}  // namespace viewkit
