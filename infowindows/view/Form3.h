#pragma once

#include "infowindows/view/InfoWindow.h"

namespace infowindows {

// The Help window: every activation prints the whole Help text below what is
// already there.
class Form3 : public InfoWindow {
    Q_OBJECT
  public:
    Form3();

  protected:
    void activated() override;
};

}  // namespace infowindows
