#pragma once

#include <QIcon>

namespace frontend::view {

// The program's icon, a framed portrait, drawn at 32x32. Needs a QGuiApplication.
QIcon form1Icon();

}  // namespace frontend::view
