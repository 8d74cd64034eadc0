#include "convertimg/core/AvailableMemory.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace convertimg {

namespace {

constexpr std::uint64_t kNoBound = std::numeric_limits<std::uint64_t>::max();

// The number after `key` in a "Key:   123 kB" file such as /proc/meminfo.
std::optional<std::uint64_t> kibField(const char* path, std::string_view key) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with(key)) continue;
        try {
            return std::stoull(line.substr(key.size())) * 1024;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A control group file holding one number, or "max".
std::optional<std::uint64_t> groupValue(const char* path) {
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text == "max") return std::nullopt;
    try {
        return std::stoull(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// What a resource limit of the process leaves, its use (`usedKey` in
// /proc/self/status) read only when there is a limit.
std::uint64_t headroom(int resource, std::string_view usedKey) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNoBound;
    const auto cap = static_cast<std::uint64_t>(limit.rlim_cur);
    const std::uint64_t used = kibField("/proc/self/status", usedKey).value_or(0);
    return cap > used ? cap - used : 0;
}

}  // namespace

std::uint64_t availableMemory() {
    std::uint64_t least = kibField("/proc/meminfo", "MemAvailable:").value_or(kNoBound);
    const auto groupMax = groupValue("/sys/fs/cgroup/memory.max");
    if (groupMax) {
        const std::uint64_t used = groupValue("/sys/fs/cgroup/memory.current").value_or(0);
        least = std::min(least, *groupMax > used ? *groupMax - used : 0);
    }
    least = std::min(least, headroom(RLIMIT_AS, "VmSize:"));
    least = std::min(least, headroom(RLIMIT_DATA, "VmData:"));
    return least;
}

std::uint64_t imageMemoryBudget() {
    const std::uint64_t available = availableMemory();
    return available == kNoBound ? available : available / 2;
}

}  // namespace convertimg
