#pragma once

#include <QString>

namespace frontend {

// The main window's controls as its logic reads and sets them, by control name
// ("Option17", "Slider1", "Text1"). The window implements it over its widgets;
// tests implement it over plain values.
class Form1Controls {
  public:
    virtual ~Form1Controls() = default;
    virtual bool isChecked(const QString& option) const = 0;
    virtual void check(const QString& option) = 0;
    virtual int sliderValue() const = 0;
    virtual void setSliderValue(int value) = 0;
    virtual QString statusText() const = 0;
    virtual void setStatusText(const QString& text) = 0;
};

}  // namespace frontend
