/*
 * Converts twips to whole pixels and centres a window on a screen.
 */
#include "viewkit/core/Twips.h"

#include <cmath>

namespace viewkit {

int twipsToPixels(int twips, double logicalDpi) {
    // Multiplying by the double first keeps the fraction for lround, which takes halves away from
    // zero.
    return static_cast<int>(std::lround(twips * logicalDpi / kTwipsPerInch));
}

QRect twipsToPixels(const QRect& twips, double logicalDpi) {
    return QRect(twipsToPixels(twips.x(), logicalDpi), twipsToPixels(twips.y(), logicalDpi),
                 twipsToPixels(twips.width(), logicalDpi),
                 twipsToPixels(twips.height(), logicalDpi));
}

QPoint centredTopLeft(const QRect& screen, const QSize& window) {
    // Free space may be negative: (400 - 496) / 2 gives -48.
    return QPoint(screen.x() + (screen.width() - window.width()) / 2,
                  screen.y() + (screen.height() - window.height()) / 2);
}

}  // namespace viewkit
