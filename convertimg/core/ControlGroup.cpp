#include "convertimg/core/ControlGroup.h"

#include <fstream>
#include <sstream>

namespace convertimg {

namespace {

// Where the unified hierarchy is mounted (/sys/fs/cgroup, or
// /sys/fs/cgroup/unified on hybrid hosts) and the group its root shows.
struct Mount {
    std::string point;
    std::string root;
};

std::optional<Mount> unifiedMount() {
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        // "id parent dev root point options [tags] - type source options"
        const auto dash = line.find(" - ");
        if (dash == std::string::npos || line.compare(dash + 3, 8, "cgroup2 ") != 0) continue;
        std::istringstream fields(line.substr(0, dash));
        std::string id, parent, dev;
        Mount mount;
        if (fields >> id >> parent >> dev >> mount.root >> mount.point) return mount;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> controlGroupFolders() {
    const std::optional<Mount> mount = unifiedMount();
    if (!mount) return {};
    std::ifstream in("/proc/self/cgroup");
    std::string path;
    // The unified hierarchy's line is "0::/path"; v1 lines name a controller.
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("0::/")) path = line.substr(3);
    if (path.empty()) return {};
    if (mount->root != "/") {
        if (!path.starts_with(mount->root)) return {};
        path.erase(0, mount->root.size());
    }
    std::vector<std::string> folders;
    while (!path.empty() && path != "/") {
        folders.push_back(mount->point + path);
        path.erase(path.find_last_of('/'));
    }
    folders.push_back(mount->point);
    return folders;
}

std::optional<std::string> firstLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    return line;
}

}  // namespace convertimg
