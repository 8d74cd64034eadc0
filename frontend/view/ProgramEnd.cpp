/*
 * Watches for the moment the program may end. The conditions can come true in different orders, so
 * both the logic's clean-up signal and the hiding of a window lead to checkIfDone, which tests
 * them all afresh.
 */
#include "frontend/view/ProgramEnd.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace frontend::view {
namespace {

// Popups, tooltips and splash screens do not count, so one still showing cannot keep the program
// running.
bool anyWindowVisible() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) {
        const Qt::WindowType type = w->windowType();
        return w->isVisible() && type != Qt::Popup && type != Qt::ToolTip &&
               type != Qt::SplashScreen;
    });
}

}  // namespace

ProgramEnd::ProgramEnd(Form1& window, QObject* parent) : QObject(parent), window_(window) {
    // Connected before any Unload: the logic may finish inside that call.
    connect(&window_.logic(), &Form1Logic::cleanupFinished, this, [this] {
        cleanedUp_ = true;
        checkIfDone();
    });
    // A filter on the application object sees the events of windows opened later too, so they need
    // no registration.
    qApp->installEventFilter(this);
}

bool ProgramEnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide) {
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (widget != nullptr && widget->isWindow()) {
            // Looked at once the hide is complete.
            QMetaObject::invokeMethod(this, &ProgramEnd::checkIfDone, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void ProgramEnd::checkIfDone() {
    if (done_ || !cleanedUp_ || !window_.isUnloaded() || anyWindowVisible()) {
        return;
    }
    // Set before the signal, so that a further check started by a receiver cannot emit it twice.
    done_ = true;
    emit finished();
}

}  // namespace frontend::view
