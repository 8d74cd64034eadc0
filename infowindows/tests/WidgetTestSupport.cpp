/*
 * Gives the widget tests a way to drain the event queue, activate a window, count dark pixels and
 * log window events.
 */
#include "infowindows/tests/WidgetTestSupport.h"

#include <QApplication>
#include <QWidget>

#include <QtGui/qrgb.h>

namespace infowindows::test {

// Repeats because handling one event can queue another; the fixed ten rounds keep it from looping
// forever.
void settle() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void activate(QWidget& window) {
    window.activateWindow();
    settle();
}

int darkPixels(const QImage& image, const QRect& area) {
    // Clipping keeps pixel() within the image; an area wholly outside it counts 0.
    const QRect clipped = area.intersected(image.rect());
    int dark = 0;
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 110) {
                ++dark;
            }
        }
    }
    return dark;
}

}  // namespace infowindows::test

#include <algorithm>

namespace infowindows::test {

// The window becomes the log's parent and so deletes it if it is still alive.
WindowEventLog::WindowEventLog(QWidget& window) : QObject(&window) {
    window.installEventFilter(this);
}

int WindowEventLog::count(QEvent::Type type) const {
    return static_cast<int>(std::count(events_.begin(), events_.end(), type));
}

bool WindowEventLog::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowActivate:
            events_.push_back(event->type());
            break;
        default:
            break;
    }
    // False lets the watched window still receive the event.
    return false;
}

}  // namespace infowindows::test
