#pragma once

#include <QRadioButton>

namespace frontend::view {

// An option button that a click anywhere on its face selects, as the
// platform's option buttons of the table's size are; Qt's own reacts only on
// its indicator and caption. It looks the same.
class OptionButton : public QRadioButton {
  public:
    using QRadioButton::QRadioButton;

  protected:
    bool hitButton(const QPoint& pos) const override;
};

}  // namespace frontend::view
