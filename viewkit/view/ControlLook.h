#pragma once

#include <QFont>
#include <QPalette>

#include "viewkit/core/ControlRow.h"

namespace viewkit {

// The palette a control of the table is drawn with: its back and fore colours
// over `platform`; a control with platform colours gets `platform` whole, so
// that it does not take on the colours of the panel it stands on.
QPalette paletteFor(const ControlRow& row, const QPalette& platform);

// A font of the tables; `platform` when it names no family.
QFont fontFor(const FontSpec& spec, const QFont& platform);

}  // namespace viewkit
