#include "convertimg/core/ControlGroup.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace convertimg {

namespace {

std::string contentOf(const char* path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where the unified hierarchy is mounted (/sys/fs/cgroup, or
// /sys/fs/cgroup/unified on hybrid hosts) and the group its root shows.
struct Mount {
    std::string point;
    std::string root;
};

std::optional<Mount> unifiedMount(std::string_view mountinfo) {
    std::istringstream lines{std::string(mountinfo)};
    for (std::string line; std::getline(lines, line);) {
        // "id parent dev root point options [tags] - type source options"
        const auto dash = line.find(" - ");
        if (dash == std::string::npos || line.compare(dash + 3, 8, "cgroup2 ") != 0) {
            continue;
        }
        std::istringstream fields(line.substr(0, dash));
        std::string id, parent, dev;
        Mount mount;
        if (fields >> id >> parent >> dev >> mount.root >> mount.point) {
            return mount;
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> controlGroupFolders(std::string_view mountinfo, std::string_view cgroup) {
    const std::optional<Mount> mount = unifiedMount(mountinfo);
    if (!mount) {
        return {};
    }
    std::istringstream lines{std::string(cgroup)};
    std::string path;
    // The unified hierarchy's line is "0::/path"; v1 lines name a controller.
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("0::/")) {
            path = line.substr(3);
        }
    }
    if (path.empty()) {
        return {};
    }
    if (mount->root != "/") {  // a mount of part of the tree: paths are below its root
        if (path != mount->root && !path.starts_with(mount->root + "/")) {
            return {};
        }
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

std::vector<std::string> controlGroupFolders() {
    return controlGroupFolders(contentOf("/proc/self/mountinfo"), contentOf("/proc/self/cgroup"));
}

std::optional<std::string> firstLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    return line;
}

}  // namespace convertimg
