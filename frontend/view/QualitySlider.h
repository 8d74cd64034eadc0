#pragma once

#include <QSlider>

namespace frontend::view {

// A horizontal slider whose keys go as the platform's: Left, Up and PageUp
// lower the value, Right, Down and PageDown raise it, Home and End go to the
// ends. Qt raises it on Up and PageUp.
class QualitySlider : public QSlider {
  public:
    explicit QualitySlider(QWidget* parent = nullptr) : QSlider(Qt::Horizontal, parent) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace frontend::view
