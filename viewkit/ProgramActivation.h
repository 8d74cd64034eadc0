#pragma once

class QWidget;

namespace viewkit {

// Whether the activation a window is receiving (QEvent::WindowActivate) is one
// that the platform the windows come from reports as an Activate event: the
// window becomes the program's active window, from another of its windows or
// at its showing. The program coming back to the front from another program
// re-activates the window that was active before and raises none. Call it from
// the window's WindowActivate handling.
bool activatedWithinProgram(const QWidget& window);

// Starts following which window of the program is active. Called by
// activatedWithinProgram itself; call it earlier, before a window whose
// activations matter is first activated, so that the window active then is
// known. Needs the application object.
void followProgramFocus();

}  // namespace viewkit
