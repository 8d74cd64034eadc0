#pragma once

#include <QFont>
#include <QPalette>

#include "frontend/core/ControlTable.h"

namespace frontend::view {

// The palette a control of the table is drawn with: its back and fore colours
// over `platform`; a control with platform colours gets `platform` whole, so
// that it does not take on the colours of the panel it stands on.
QPalette paletteFor(const ControlRow& row, const QPalette& platform);

// The table's font of a control; the platform's font when the row names none.
QFont fontFor(const ControlRow& row, const QFont& platform);

}  // namespace frontend::view
