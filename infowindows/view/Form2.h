#pragma once

#include "infowindows/core/AboutToggle.h"
#include "infowindows/view/InfoWindow.h"

namespace infowindows {

// The About window. Its first activation in a showing prints the About text;
// any re-activation by the person closes it (see AboutToggle).
class Form2 : public InfoWindow {
    Q_OBJECT
  public:
    Form2();

    std::int16_t aig() const { return toggle_.aig(); }

  protected:
    void activated() override;

  private:
    AboutToggle toggle_;
};

}  // namespace infowindows
