/*
 * Chooses how many workers a run gets. systemWorkerCount gathers the affinity count, the cpu.max
 * texts and the environment variable, and workerCount decides from those arguments alone, so it
 * can be called with made-up ones. A valid variable ends the decision at once; otherwise each
 * readable quota can only lower the affinity count.
 */
#include "convertimg/core/WorkerCount.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

#include <sched.h>

#include "convertimg/core/ControlGroup.h"
#include "convertimg/core/PrintableName.h"

namespace convertimg {

namespace {

// The whole text must be digits: "", "-1", "4x" and a value past 64 bits all give nothing.
std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The CPUs' worth of time a cpu.max text allows; none for "max" or a text
// it cannot read.
std::optional<unsigned> quotaCpus(std::string_view text) {
    const auto blank = text.find(' ');
    if (blank == std::string_view::npos) {
        return std::nullopt;
    }
    // "max" is no number, so an unlimited group ends up without a quota.
    const auto quota = number(text.substr(0, blank));
    const auto period = number(text.substr(blank + 1));
    if (!quota || !period || *period == 0) {
        return std::nullopt;
    }
    // 150000 / 100000 gives 1 and a remainder, so 2 CPUs. Testing the remainder rounds up without
    // a sum that could overflow.
    const std::uint64_t cpus = *quota / *period + (*quota % *period != 0 ? 1 : 0);
    // Clamped while still 64 bits wide, so the narrowing loses nothing; a quota of 0 still yields
    // one CPU.
    return static_cast<unsigned>(std::clamp<std::uint64_t>(cpus, 1, kMostWorkers));
}

unsigned affinityCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pid 0 stands for the calling thread.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    // A mask wider than 1024 CPUs: a host that large lets us use them all.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

WorkerChoice workerCount(unsigned affinityCpus, const std::vector<std::string>& cpuMaxTexts,
                         const char* variable) {
    WorkerChoice choice;
    if (variable && *variable) {
        const auto asked = number(variable);
        if (asked && *asked != 0 && *asked <= kMostWorkers) {
            choice.workers = static_cast<unsigned>(*asked);
            return choice;
        }
        choice.ignored = "CONVERTIMG_THREADS=" + printableName(variable) +
                         " ignoré (un nombre de 1 à " + std::to_string(kMostWorkers) + ")";
    }
    choice.workers = std::max(affinityCpus, 1u);
    for (const std::string& text : cpuMaxTexts) {
        if (const auto cpus = quotaCpus(text)) {
            // The tightest group wins: 8 CPUs with quotas of 4 and 2 leave 2 workers.
            choice.workers = std::min(choice.workers, *cpus);
        }
    }
    return choice;
}

WorkerChoice systemWorkerCount() {
    std::vector<std::string> cpuMax;
    for (const std::string& folder : controlGroupFolders()) {
        if (auto text = firstLineOf(folder + "/cpu.max")) {
            cpuMax.push_back(std::move(*text));
        }
    }
    return workerCount(affinityCount(), cpuMax, std::getenv("CONVERTIMG_THREADS"));
}

}  // namespace convertimg
