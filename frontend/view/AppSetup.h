#pragma once

class QApplication;

namespace frontend::view {

// What the program sets on its application before the first window: the
// "Windows" style (it draws the controls' own colours untinted), the
// substitutes for the window's fonts, and no quit on the last window closed
// (ProgramEnd decides).
void setUpApplication(QApplication& app);

// Maps the window's font families to installed ones (Liberation Serif and
// Liberation Sans); calling it again adds nothing.
void installFontSubstitutions();

}  // namespace frontend::view
