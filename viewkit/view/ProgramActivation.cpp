#include "viewkit/view/ProgramActivation.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace viewkit {
namespace {

// The program's active window before the activation being delivered: the
// application reports a new focus window only after the window's own
// activation event. Focus leaving for another program (null) does not change
// it. When the active window is hidden (closed), the window manager hands the
// focus to another one: that activation is the window manager's, not the
// person's.
struct LastActive {
    QPointer<QWindow> window;
    QMetaObject::Connection hidden;
    bool handedOver = false;

    void set(QWindow* now) {
        // A window already hidden can be reported late as the focus window.
        if (now == nullptr || now == window || !now->isVisible()) {
            return;
        }
        QObject::disconnect(hidden);
        window = now;
        handedOver = false;
        hidden = QObject::connect(now, &QWindow::visibleChanged, now, [this](bool visible) {
            if (!visible) {
                window = nullptr;
                handedOver = true;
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

void activationRequested() {
    followProgramFocus();
    lastActive().handedOver = false;
}

bool activatedWithinProgram(const QWidget& window) {
    followProgramFocus();
    return lastActive().window != window.windowHandle();
}

bool focusHandedOver() {
    followProgramFocus();
    return lastActive().handedOver;
}

}  // namespace viewkit
