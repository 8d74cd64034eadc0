/*
 * Works out how many bytes the process can still take, as the least of several bounds, each
 * standing at kNoBound when it is absent or unreadable. Small parsers turn the kernel's text files
 * into numbers, groupHeadroom and headroom turn those into room left, and availableMemory keeps
 * the smallest. imageMemoryBudget feeds it the result of threadReserve, which depends on the
 * default stack size, so limitThreadReserve has to run first for its smaller stacks to be counted.
 */
#include "convertimg/core/AvailableMemory.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <string>

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "convertimg/core/ControlGroup.h"

namespace convertimg {

namespace {

// The largest value, so that std::min drops it as soon as a real bound is known.
constexpr std::uint64_t kNoBound = std::numeric_limits<std::uint64_t>::max();

// Reads the leading digits and ignores what follows, so "  123 kB" gives 123. Text without digits,
// such as "max" or an empty string, and a value over 64 bits give none.
std::optional<std::uint64_t> number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data()) {
        return std::nullopt;
    }
    return value;
}

// The number after `key` at a line's start in a "key value" text.
std::optional<std::uint64_t> field(std::string_view text, std::string_view key) {
    // Keys match as plain prefixes, so callers include the delimiter (':' or a space) to avoid a
    // longer name that starts alike. The first match decides.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        if (line.starts_with(key)) {
            return number(line.substr(key.size()));
        }
        at = end + 1;
    }
    return std::nullopt;
}

// Reads to the end of the stream because /proc files report a size of zero. A file that cannot be
// opened gives an empty string, which number() turns into none.
std::string contentOf(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A "Key:   123 kB" field of /proc/meminfo or /proc/self/status, in bytes.
std::optional<std::uint64_t> kibField(const char* path, std::string_view key) {
    const auto kib = field(contentOf(path), key);
    if (!kib) {
        return std::nullopt;
    }
    return *kib * 1024;
}

// What a resource limit of the process leaves once `reserved` more is taken,
// its use (`usedKey` in /proc/self/status) read only when there is a limit.
std::uint64_t headroom(int resource, std::string_view usedKey, std::uint64_t reserved) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kNoBound;
    }
    const auto cap = static_cast<std::uint64_t>(limit.rlim_cur);
    // An unreadable use counts as zero, leaving `reserved` alone to be taken off.
    const std::uint64_t used = kibField("/proc/self/status", usedKey).value_or(0) + reserved;
    // Compared first because the unsigned subtraction would wrap: a cap of 4 GiB with 3 GiB mapped
    // and 2 GiB reserved leaves 0.
    return cap > used ? cap - used : 0;
}

std::uint64_t groupsHeadroom() {
    std::uint64_t least = kNoBound;
    // Parents count too, as the tightest limit may sit on any level; each folder's use is read
    // once and held against both of its limits.
    for (const std::string& folder : controlGroupFolders()) {
        const std::string current = contentOf(folder + "/memory.current");
        const std::string stat = contentOf(folder + "/memory.stat");
        for (const char* limit : {"/memory.max", "/memory.high"}) {
            if (const auto left = groupHeadroom(contentOf(folder + limit), current, stat)) {
                least = std::min(least, *left);
            }
        }
    }
    return least;
}

bool limited(int resource) {
    rlimit limit{};
    return ::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// An address-space or data limit: what a thread reserves counts against it
// before it is used.
bool reserveLimited() {
    return limited(RLIMIT_AS) || limited(RLIMIT_DATA);
}

std::uint64_t stackBytes() {
    pthread_attr_t attr;
    std::size_t stack = 0;
    std::size_t guard = 0;
    if (::pthread_getattr_default_np(&attr) == 0) {
        ::pthread_attr_getstacksize(&attr, &stack);
        ::pthread_attr_getguardsize(&attr, &guard);
        ::pthread_attr_destroy(&attr);
    }
    // The guard pages take address space as well. 8 MiB stands in when the default attributes
    // cannot be read.
    return stack != 0 ? stack + guard : std::uint64_t{8} << 20;
}

}  // namespace

std::optional<std::uint64_t> groupHeadroom(std::string_view limit, std::string_view current,
                                           std::string_view stat) {
    const auto cap = number(limit);
    const auto used = number(current);
    if (!cap || !used) {
        return std::nullopt;  // "max", or no such file
    }
    // Capped at the use, since the two files are read at different moments and the cache could
    // otherwise exceed it and wrap the subtraction.
    const std::uint64_t cache = std::min(*used, field(stat, "inactive_file ").value_or(0));
    // With a limit of 1000, a use of 700 and 200 of inactive cache, 500 is left.
    return *cap > *used - cache ? *cap - (*used - cache) : 0;
}

std::uint64_t availableMemory(std::uint64_t reserved) {
    std::uint64_t least = kibField("/proc/meminfo", "MemAvailable:").value_or(kNoBound);
    least = std::min(least, groupsHeadroom());
    least = std::min(least, headroom(RLIMIT_AS, "VmSize:", reserved));
    least = std::min(least, headroom(RLIMIT_DATA, "VmData:", reserved));
    return least;
}

void limitThreadReserve() {
    if (!reserveLimited()) {
        ::mallopt(M_ARENA_MAX, static_cast<int>(kAllocatorArenas));
        return;
    }
    ::mallopt(M_ARENA_MAX, 1);
    pthread_attr_t attr;
    if (::pthread_getattr_default_np(&attr) != 0) {
        return;
    }
    // Only ever shrinks the default: a stack already at or below kLimitedStackBytes stays as it
    // is.
    std::size_t stack = 0;
    if (::pthread_attr_getstacksize(&attr, &stack) == 0 && stack > kLimitedStackBytes &&
        ::pthread_attr_setstacksize(&attr, kLimitedStackBytes) == 0) {
        ::pthread_setattr_default_np(&attr);
    }
    ::pthread_attr_destroy(&attr);
}

std::uint64_t threadReserve(unsigned threads) {
    // The first arena is the process's own heap, which reserves nothing ahead.
    const unsigned arenas = reserveLimited() ? 0 : std::min(threads, kAllocatorArenas - 1);
    return threads * stackBytes() + arenas * kArenaBytes;
}

std::uint64_t imageMemoryBudget(unsigned threads) {
    const std::uint64_t available = availableMemory(threadReserve(threads));
    // No bound stays kNoBound rather than half of it, so callers can still recognise it; 6 GiB
    // available gives 3 GiB.
    return available == kNoBound ? available : available / 2;
}

}  // namespace convertimg
