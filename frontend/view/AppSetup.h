#pragma once

class QApplication;

namespace frontend::view {

// What the program sets on its application before the first window: the
// "Windows" style (it draws the controls' own colours untinted), the
// substitutes for the window's fonts, Qt's texts in French, and no quit on the last window closed
// (ProgramEnd decides).
void setUpApplication(QApplication& app);

// Qt's own texts (the file dialog's labels and buttons) in French, as the rest
// of the program; false when the translations are not installed.
bool installFrenchTranslations(QApplication& app);

}  // namespace frontend::view
