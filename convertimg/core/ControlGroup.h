#pragma once

#include <optional>
#include <string>
#include <vector>

namespace convertimg {

// The folders of this process's control group (cgroup v2, from
// /proc/self/cgroup) under /sys/fs/cgroup: its own first, then each parent up
// to the root, since a limit set on any of them binds the process. Empty
// where there is no unified hierarchy.
std::vector<std::string> controlGroupFolders();

// The first line of a small file such as a control group's memory.max.
std::optional<std::string> firstLineOf(const std::string& path);

}  // namespace convertimg
