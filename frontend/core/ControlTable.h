#pragma once

#include <span>
#include <string_view>

#include "viewkit/core/ControlRow.h"

namespace frontend {

using viewkit::ControlKind;
using viewkit::ControlRow;
using viewkit::kNoTab;
using viewkit::kPlatformColour;

// Every control of Form1, the window first, each container before its contents.
std::span<const ControlRow> controlTable();

// The row of a control, or nullptr.
const ControlRow* findControl(std::string_view name);

}  // namespace frontend
