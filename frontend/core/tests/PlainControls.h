#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include "frontend/core/Form1Controls.h"

namespace frontend::test {

// The window's controls as plain values, with option buttons exclusive within
// their group as on the real window.
class PlainControls : public Form1Controls {
  public:
    PlainControls();

    bool isChecked(const QString& option) const override { return checked_.contains(option); }
    void check(const QString& option) override;
    int sliderValue() const override { return slider_; }
    void setSliderValue(int value) override { slider_ = value; }
    QString statusText() const override { return status_; }
    void setStatusText(const QString& text) override { status_ = text; }

    // Leaves a whole group unselected, which the window itself never does.
    void clearGroupOf(const QString& option);
    QStringList checkedOptions() const;

  private:
    QMap<QString, int> groupOf_;
    QSet<QString> checked_;
    int slider_ = 0;
    QString status_;
};

}  // namespace frontend::test
