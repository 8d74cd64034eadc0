#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace viewkit {

inline constexpr int kTwipsPerInch = 1440;

// Twips to device-independent pixels at the screen's logical DPI, rounded to
// the nearest pixel.
int twipsToPixels(int twips, double logicalDpi);
QRect twipsToPixels(const QRect& twips, double logicalDpi);

// Where a window of `window` size goes so that it is centred on `screen`:
// Top = (screen height - window height) / 2, Left likewise, from the screen's
// own origin (a secondary screen need not start at 0,0).
QPoint centredTopLeft(const QRect& screen, const QSize& window);

}  // namespace viewkit
