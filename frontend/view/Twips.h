#pragma once

namespace frontend::view {

inline constexpr double kTwipsPerInch = 1440.0;

// Twips to device-independent pixels at a logical resolution (dots per inch).
int twipsToPixels(int twips, double logicalDpi);

}  // namespace frontend::view
