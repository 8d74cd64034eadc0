#include "frontend/view/QualitySlider.h"

#include <QKeyEvent>

namespace frontend::view {
namespace {

struct KeyAction {
    Qt::Key key;
    QAbstractSlider::SliderAction action;
};

// Only the keys whose direction differs from Qt's; the others are Qt's own.
constexpr KeyAction kKeyActions[] = {
    {Qt::Key_Up, QAbstractSlider::SliderSingleStepSub},
    {Qt::Key_Down, QAbstractSlider::SliderSingleStepAdd},
    {Qt::Key_PageUp, QAbstractSlider::SliderPageStepSub},
    {Qt::Key_PageDown, QAbstractSlider::SliderPageStepAdd},
};

}  // namespace

void QualitySlider::keyPressEvent(QKeyEvent* event) {
    for (const KeyAction& entry : kKeyActions) {
        if (event->key() == entry.key) {
            triggerAction(entry.action);
            event->accept();
            return;
        }
    }
    QSlider::keyPressEvent(event);
}

}  // namespace frontend::view
