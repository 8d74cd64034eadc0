#pragma once

#include <QString>

namespace infowindows {

class InfoWindow;

// Lets assistive technology read an information window as a dialog whose
// description and text are the lines it has printed, as printed: a screen
// reader says them when the window opens. Installed by the first window.
void installInfoWindowAccessible();

// Tells assistive technology that the window printed `added` at `fromOffset`
// of its text.
void announcePrinted(InfoWindow& window, int fromOffset, const QString& added);

}  // namespace infowindows
