/*
 * Describes the two information windows as constant rows, a window row followed by its button row,
 * and exposes them as spans. The arrays have static storage, so a span stays valid for the whole
 * run and nobody has to free it.
 */
#include "infowindows/core/InfoWindowLayout.h"

#include <array>

namespace infowindows {
namespace {

using K = viewkit::ControlKind;

// Both windows and their buttons share this bold face and differ only in point size.
constexpr viewkit::FontSpec serifBold(double points) {
    return {.family = "MS Serif", .points = points, .bold = true};
}

// The button's container repeats the window row's name, so a rename has to change both. The button
// ends at 1320 + 495 = 1815 twips, inside the height of 1995.
constexpr std::array kAbout = {
    viewkit::ControlRow{.name = "Form2",
                        .kind = K::Window,
                        .caption = " A propos",
                        .w = 2385,
                        .h = 1995,
                        .font = serifBold(8.25)},
    viewkit::ControlRow{.name = "Command1",
                        .kind = K::Button,
                        .container = "Form2",
                        .caption = "O K",
                        .x = 480,
                        .y = 1320,
                        .w = 1455,
                        .h = 495,
                        .font = serifBold(12),
                        .tab = 0},
};

// Unlike the About window, this one sets a background of its own, white.
constexpr std::array kHelp = {
    viewkit::ControlRow{.name = "Form3",
                        .kind = K::Window,
                        .caption = " Aide",
                        .w = 6375,
                        .h = 7440,
                        .back = 0xFFFFFF,
                        .font = serifBold(8.25)},
    viewkit::ControlRow{.name = "Command1",
                        .kind = K::Button,
                        .container = "Form3",
                        .caption = "OK",
                        .x = 2520,
                        .y = 6840,
                        .w = 1455,
                        .h = 495,
                        .font = serifBold(13.5),
                        .tab = 0},
};

}  // namespace

std::span<const viewkit::ControlRow> aboutTable() {
    return kAbout;
}
std::span<const viewkit::ControlRow> helpTable() {
    return kHelp;
}

}  // namespace infowindows
