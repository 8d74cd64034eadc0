#pragma once

#include <QPushButton>

namespace viewkit {

// A push button that Return and keypad Enter press while it has the focus, as
// Space does, the way the platform's command buttons behave. It is never a
// default button: Enter pressed elsewhere in its window presses nothing, and
// the button keeps the look of a plain one.
class CommandButton : public QPushButton {
  public:
    explicit CommandButton(const QString& text, QWidget* parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace viewkit
