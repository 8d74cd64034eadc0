// The memory a run may plan with: the process's own limits count.
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "convertimg/core/AvailableMemory.h"

namespace convertimg {
namespace {

// In a child process, so that the limit binds no other test.
TEST(AvailableMemory, AnAddressSpaceLimitBoundsIt) {
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            const std::uint64_t before = availableMemory();
            constexpr std::uint64_t kRoom = std::uint64_t{256} << 20;
            // The limit: what the process maps now plus kRoom.
            rlimit lowered = limit;
            lowered.rlim_cur = 0;
            std::uint64_t mapped = 0;
            if (FILE* f = std::fopen("/proc/self/status", "r")) {
                char line[256];
                while (std::fgets(line, sizeof line, f)) {
                    if (std::sscanf(line, "VmSize: %lu", &mapped) == 1) {
                        break;
                    }
                }
                std::fclose(f);
            }
            lowered.rlim_cur = static_cast<rlim_t>(mapped * 1024 + kRoom);
            if (setrlimit(RLIMIT_AS, &lowered) != 0) {
                std::exit(3);
            }
            const std::uint64_t after = availableMemory();
            if (after > kRoom + (std::uint64_t{8} << 20) || after >= before) {
                std::exit(1);
            }
            // What the run's threads will reserve comes off it: under the
            // limit, smaller stacks and no arena of their own.
            constexpr std::uint64_t kReserved = std::uint64_t{100} << 20;
            const std::uint64_t reserved = availableMemory(kReserved);
            if (reserved > after - kReserved + (std::uint64_t{8} << 20)) {
                std::exit(2);
            }
            limitThreadReserve();
            const std::uint64_t stacks = threadReserve(15);
            if (stacks < 15 * kLimitedStackBytes || stacks > 15 * (kLimitedStackBytes + 65536)) {
                std::exit(3);
            }
            std::exit(imageMemoryBudget(1000) == 0 ? 0 : 4);  // 1000 stacks do not fit
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(AvailableMemory, AControlGroupLeavesItsLimitLessWhatItCannotReclaim) {
    struct Case {
        const char* name;
        const char* limit;
        const char* current;
        const char* stat;
        std::optional<std::uint64_t> left;
    };
    const char* stat =
        "anon 1000\nfile 700\nkernel 50\ninactive_anon 0\nactive_file 300\n"
        "inactive_file 400\n";
    const Case cases[] = {
        {"no limit", "max\n", "2000\n", stat, std::nullopt},
        {"no such group file", "", "", "", std::nullopt},
        {"the inactive cache is not counted", "5000\n", "2000\n", stat, 3400},
        {"without a stat, all of it is", "5000\n", "2000\n", "", 3000},
        {"over the limit", "1000\n", "2000\n", stat, 0},
        {"a cache larger than the use", "5000\n", "300\n", stat, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(groupHeadroom(c.limit, c.current, c.stat), c.left);
    }
}

}  // namespace
}  // namespace convertimg
