#pragma once

#include <span>

#include "viewkit/core/ControlRow.h"

namespace infowindows {

// The About and Help windows as tables of the rows every window is built from:
// the window (caption, client size in twips, background, the font it prints
// in), then its button Command1.
std::span<const viewkit::ControlRow> aboutTable();
std::span<const viewkit::ControlRow> helpTable();

}  // namespace infowindows
