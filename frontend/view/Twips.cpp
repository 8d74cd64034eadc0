/*
 * Converts twips to the nearest whole pixel: at 96 dpi, 1000 twips give 66.67, so 67.
 */
#include "frontend/view/Twips.h"

#include <cmath>

namespace frontend::view {

int twipsToPixels(int twips, double logicalDpi) {
    return static_cast<int>(std::lround(twips * logicalDpi / kTwipsPerInch));
}

}  // namespace frontend::view
