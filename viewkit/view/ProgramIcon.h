#pragma once

#include <QIcon>
#include <QImage>

namespace viewkit {

// The program's icon, a framed portrait drawn for 32x32, scaled to size x size.
// The main window and the converter's progress window show it at 32, and the
// theme icons installed for the desktop are rendered from it, so that all are
// one picture. Needs no QGuiApplication.
QImage programIconImage(int size);

// The icon at 32x32, for a window. Needs a QGuiApplication.
QIcon programIcon();

}  // namespace viewkit
