#pragma once

#include <optional>
#include <string>

namespace viewkit {

// The Qt platform on which a window can be shown now, or nothing. Looks at
// DISPLAY and WAYLAND_DISPLAY, then connects to the display: Qt aborts the
// program when it cannot open its platform, so that is tried first here.
// A platform the user chose in QT_QPA_PLATFORM (offscreen, vnc...) is taken as
// it is when a display is named.
std::optional<std::string> windowPlatform();

// The platform chosen in QT_QPA_PLATFORM when it needs no display (offscreen,
// vnc, linuxfb...), else nothing.
std::optional<std::string> platformWithoutDisplay();

// Why no window can be shown, in French, for a program to say before it ends.
std::string noDisplayReason();

}  // namespace viewkit
