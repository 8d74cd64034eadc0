// The memory a run may plan with: the process's own limits count.
#include "convertimg/core/AvailableMemory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>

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
                while (std::fgets(line, sizeof line, f))
                    if (std::sscanf(line, "VmSize: %lu", &mapped) == 1) break;
                std::fclose(f);
            }
            lowered.rlim_cur = static_cast<rlim_t>(mapped * 1024 + kRoom);
            if (setrlimit(RLIMIT_AS, &lowered) != 0) std::exit(3);
            const std::uint64_t after = availableMemory();
            std::exit(after <= kRoom + (std::uint64_t{8} << 20) && after < before ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace convertimg
