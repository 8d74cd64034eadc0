#pragma once

#include <QIcon>

namespace infowindows {

// The windows' own 32x32 icons, drawn in code.
QIcon eyeIcon();      // Form2
QIcon notepadIcon();  // Form3

}  // namespace infowindows
