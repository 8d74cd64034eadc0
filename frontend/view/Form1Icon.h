#pragma once

#include <QIcon>
#include <QImage>

namespace frontend::view {

// The program's icon, a framed portrait drawn for 32x32, scaled to size x size.
// The window shows it at 32, and the theme icons installed for the desktop are
// rendered from it, so that both are one picture. Needs no QGuiApplication.
QImage form1IconImage(int size);

// The icon at 32x32, for the window. Needs a QGuiApplication.
QIcon form1Icon();

}  // namespace frontend::view
