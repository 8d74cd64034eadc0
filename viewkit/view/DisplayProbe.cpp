/*
 * Decides which Qt platform can open windows here by trying the displays the environment names,
 * not just reading the variables. For a desktop platform, windowPlatform() wants both an installed
 * plugin and a server that accepts a connection, Wayland before X11. platformWithoutDisplay()
 * covers a QT_QPA_PLATFORM naming some other platform, and noDisplayReason() words the failure
 * from the environment and plugins alone, without connecting again.
 */
#include "viewkit/view/DisplayProbe.h"

#include <QDir>
#include <QLibraryInfo>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace viewkit {

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool pluginInstalled(const char* platform) {
    const QDir dir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms");
    // The trailing star takes in suffixed plugins: "wayland" matches libqwayland-egl.so as well.
    return !dir.entryList({QString("libq%1*.so").arg(platform)}, QDir::Files).isEmpty();
}

bool x11Opens() {
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    // A failed xcb_connect still returns a connection object, whose error state tells; it too must
    // be disconnected.
    const bool ok = connection && xcb_connection_has_error(connection) == 0;
    if (connection) {
        xcb_disconnect(connection);
    }
    return ok;
}

bool waylandOpens(const std::string& display) {
    std::string path = display;
    // With XDG_RUNTIME_DIR=/run/user/1000, "wayland-0" becomes /run/user/1000/wayland-0; an
    // absolute path stands as it is.
    if (path.empty() || path.front() != '/') {
        const std::string runtime = env("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            return false;
        }
        path = runtime + "/" + display;
    }
    sockaddr_un address{};
    // Equal length is refused too, as the terminating zero copied below needs a byte.
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

bool isDesktopPlatform(const std::string& chosen) {
    return chosen.empty() || chosen.starts_with("xcb") || chosen.starts_with("wayland");
}

}  // namespace

std::optional<std::string> windowPlatform() {
    const std::string x11 = env("DISPLAY");
    const std::string wayland = env("WAYLAND_DISPLAY");
    // Checked before QT_QPA_PLATFORM, so "offscreen" without a display gives nullopt here and is
    // left to platformWithoutDisplay().
    if (x11.empty() && wayland.empty()) {
        return std::nullopt;
    }

    const std::string chosen = env("QT_QPA_PLATFORM");
    if (!isDesktopPlatform(chosen)) {
        return chosen;
    }

    if (!wayland.empty() && !chosen.starts_with("xcb") && pluginInstalled("wayland") &&
        waylandOpens(wayland)) {
        return "wayland";
    }
    if (!x11.empty() && !chosen.starts_with("wayland") && pluginInstalled("xcb") && x11Opens()) {
        return "xcb";
    }
    return std::nullopt;
}

std::optional<std::string> platformWithoutDisplay() {
    const std::string chosen = env("QT_QPA_PLATFORM");
    if (isDesktopPlatform(chosen)) {
        return std::nullopt;
    }
    return chosen;
}

std::string noDisplayReason() {
    if (!env("WAYLAND_DISPLAY").empty() && !pluginInstalled("wayland")) {
        return "l'affichage Wayland demande le module Wayland de Qt (paquet qt6-wayland)";
    }
    if (env("DISPLAY").empty() && env("WAYLAND_DISPLAY").empty()) {
        return "aucun affichage (ni DISPLAY ni WAYLAND_DISPLAY)";
    }
    return "aucun affichage ne répond";
}

}  // namespace viewkit
