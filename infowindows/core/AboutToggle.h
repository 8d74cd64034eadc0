#pragma once

#include <cstdint>

namespace infowindows {

// The About window's open-and-close toggle. `aig` lives as long as the window's
// object (the program's run), not as long as one showing of the window: the
// "O K" button does not reset it, so the showing after "O K" closes at once.
class AboutToggle {
  public:
    enum class Action {
        PrintText,  // first activation of a showing: print the About text
        Close,      // any re-activation: close the window as "O K" does
    };

    // What one activation of the About window does; updates `aig`.
    Action activate();

    std::int16_t aig() const { return aig_; }

  private:
    std::int16_t aig_ = 0;
};

}  // namespace infowindows
