#pragma once

#include <span>

#include "viewkit/core/AccessRow.h"

namespace frontend {

// What assistive technology is told of each control of Form1 (the rows of the
// control table that are widgets), the window first.
std::span<const viewkit::AccessRow> controlAccessTable();

}  // namespace frontend
