#include "viewkit/view/FrameCentring.h"

#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "viewkit/core/Twips.h"

namespace viewkit {
namespace {

// Every window of the program gets the same decoration from one window
// manager: the first frame seen stands for the frames not yet known.
QMargins& lastFrameSeen() {
    static QMargins margins;
    return margins;
}

QMargins frameOf(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

}  // namespace

FrameCentring::FrameCentring(QWidget& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
    if (window.screen() != nullptr) {
        window.move(centredFrameTopLeft());  // already at Load, before any showing
    }
}

QPoint FrameCentring::centredFrameTopLeft() const {
    QMargins frame = frameOf(window_);
    if (frame.isNull()) {
        frame = lastFrameSeen();
    }
    const QScreen* screen = window_.screen();
    return centredTopLeft(screen->geometry(), window_.size().grownBy(frame));
}

bool FrameCentring::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_ || window_.screen() == nullptr) {
        return false;
    }
    if (event->type() == QEvent::Show && !event->spontaneous()) {
        // Before the window is mapped: a move sets where its frame goes. A frame
        // not known yet is awaited, to place the window again once it is.
        window_.move(centredFrameTopLeft());
        frameAwaited_ = frameOf(window_).isNull();
    } else if (event->type() == QEvent::Move && frameAwaited_) {
        const QMargins frame = frameOf(window_);
        if (!frame.isNull()) {
            frameAwaited_ = false;
            lastFrameSeen() = frame;
            const QPoint wanted = centredFrameTopLeft();
            if (window_.frameGeometry().topLeft() != wanted) {
                window_.move(wanted);
            }
        }
    }
    return false;
}

}  // namespace viewkit
