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

// Whether that activation is the window manager handing the focus on because
// the program's active window was hidden (closed), not one the person made.
// Call it from the window's WindowActivate handling.
bool focusHandedOver();

// The program is about to show or activate a window because the person asked
// for it (a button): that activation counts, even when it comes just after the
// active window was closed and the window manager had no other window to give
// the focus to.
void activationRequested();

// Starts following which window of the program is active. Called by
// activatedWithinProgram itself; call it earlier, before a window whose
// activations matter is first activated, so that the window active then is
// known. Needs the application object.
void followProgramFocus();

}  // namespace viewkit
