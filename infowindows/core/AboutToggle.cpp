/*
 * Flips a kept 0 or 1 so that successive activations alternately print and close.
 */
#include "infowindows/core/AboutToggle.h"

namespace infowindows {

AboutToggle::Action AboutToggle::activate() {
    if (aig_ != 0) {
        aig_ = 0;
        return Action::Close;
    }
    aig_ = 1;
    return Action::PrintText;
}

}  // namespace infowindows
