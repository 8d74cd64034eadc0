#pragma once

#include <optional>
#include <string>

namespace convertimg {

// The Qt platform on which a window can be shown now, or nothing. Looks at
// DISPLAY and WAYLAND_DISPLAY, then connects to the display: Qt aborts the
// program when it cannot open its platform, so that is tried first here.
// A platform the user chose in QT_QPA_PLATFORM (offscreen, vnc...) is taken as
// it is when a display is named.
std::optional<std::string> windowPlatform();

}  // namespace convertimg
