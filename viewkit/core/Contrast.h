#pragma once

namespace viewkit {

// WCAG 2 relative luminance of a 0xRRGGBB colour, 0 (black) to 1 (white).
double relativeLuminance(int rgb);

// WCAG 2 contrast ratio of two 0xRRGGBB colours, 1 to 21.
double contrastRatio(int a, int b);

// The keyboard focus ring's colour on a control's face: black or white,
// whichever stands out more; at least 4.5:1 whatever the face.
int focusRingColour(int face);

}  // namespace viewkit
