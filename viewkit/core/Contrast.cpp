/*
 * Turns sRGB channels into linear light, weighs them into a luminance and compares luminances to
 * choose a focus ring's colour.
 */
#include "viewkit/core/Contrast.h"

#include <algorithm>
#include <cmath>

namespace viewkit {
namespace {

constexpr int kBlack = 0x000000;
constexpr int kWhite = 0xFFFFFF;

double linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double relativeLuminance(int rgb) {
    return 0.2126 * linear((rgb >> 16) & 0xFF) + 0.7152 * linear((rgb >> 8) & 0xFF) +
           0.0722 * linear(rgb & 0xFF);
}

double contrastRatio(int a, int b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int focusRingColour(int face) {
    // Black wins a tie. Face 0x767676 has luminance 0.181: black gives 4.62, white 4.54, so black.
    return contrastRatio(face, kBlack) >= contrastRatio(face, kWhite) ? kBlack : kWhite;
}

}  // namespace viewkit
