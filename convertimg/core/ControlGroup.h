#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace convertimg {

// The folders of this process's control group in the unified (v2) hierarchy:
// its own first, then each parent up to the hierarchy's root, since a limit
// set on any of them binds the process. Empty where there is no unified
// hierarchy.
std::vector<std::string> controlGroupFolders();
// The same from the texts of /proc/self/mountinfo and /proc/self/cgroup.
std::vector<std::string> controlGroupFolders(std::string_view mountinfo, std::string_view cgroup);

// The first line of a small file such as a control group's cpu.max.
std::optional<std::string> firstLineOf(const std::string& path);

}  // namespace convertimg
