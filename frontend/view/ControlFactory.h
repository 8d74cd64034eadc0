#pragma once

#include <QWidget>

#include "frontend/core/ControlTable.h"

namespace frontend::view {

// The widget for one row of the control table inside `container`: its kind,
// name, caption, geometry (twips at the given logical resolution), colours and
// font. Nullptr for the rows that are no widget of the window (the window
// itself, the file dialog).
QWidget* createControl(const ControlRow& row, QWidget* container, double dpiX, double dpiY);

// The rectangle of a row in pixels, inside its container (a line is one pixel high).
QRect pixelRect(const ControlRow& row, double dpiX, double dpiY);

}  // namespace frontend::view
