/*
 * Accepts each point inside the widget's rectangle as a hit.
 */
#include "frontend/view/OptionButton.h"

namespace frontend::view {

bool OptionButton::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

}  // namespace frontend::view
