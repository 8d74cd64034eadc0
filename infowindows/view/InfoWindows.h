#pragma once

// The two information windows, opened by the main window's "A Propos" and
// "Aide" buttons. Each is a top-level window of its own: closing the main
// window leaves it open. Needs a running QApplication.
namespace infowindows {

// "A Propos": shows Form2 modeless (one object kept for the program's life).
void showAbout();
// "Aide": shows Form3 modeless.
void showHelp();

}  // namespace infowindows
