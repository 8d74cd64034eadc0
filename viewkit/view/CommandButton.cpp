#include "viewkit/view/CommandButton.h"

#include <QKeyEvent>

namespace viewkit {

CommandButton::CommandButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // Qt presses only a default or auto-default button on Enter, and draws it
    // with a default frame; this one is neither.
    setAutoDefault(false);
    setDefault(false);
}

void CommandButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

}  // namespace viewkit
