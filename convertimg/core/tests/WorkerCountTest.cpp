// How many workers a run gets from its CPUs, its control groups' quotas and
// CONVERTIMG_THREADS.
#include <gtest/gtest.h>

#include "convertimg/core/WorkerCount.h"

namespace convertimg {
namespace {

// Gives workerCount a CPU count, the cpu.max text of the control groups and the variable's value,
// then checks the number of workers and the line said about an ignored variable. The first test
// takes variables that are accepted, empty or absent; the second takes refused ones, which must
// leave the choice to the CPUs and quotas.
TEST(WorkerCount, FollowsTheCpusTheQuotaAndTheVariable) {
    struct Case {
        const char* name;
        unsigned affinity;
        std::vector<std::string> cpuMax;  // own group first, then its parents
        const char* variable;
        unsigned workers;
    };
    // A quota is its first number over its second, rounded up: 250000 over 100000 gives 3. The
    // least of the quotas and the CPU count wins, unless the variable holds a count.
    const Case cases[] = {
        {"every CPU, no group", 15, {}, nullptr, 15},
        {"the affinity mask", 2, {}, nullptr, 2},
        {"no quota", 15, {"max 100000"}, nullptr, 15},
        {"a quota of whole CPUs", 15, {"200000 100000"}, nullptr, 2},
        {"a quota rounded up", 15, {"150000 100000"}, nullptr, 2},
        {"less than one CPU", 15, {"5000 100000"}, nullptr, 1},
        {"a quota above the mask", 2, {"800000 100000"}, nullptr, 2},
        {"a parent's quota binds", 15, {"max 100000", "max 100000", "300000 100000"}, nullptr, 3},
        {"the least of the groups", 15, {"500000 100000", "250000 100000"}, nullptr, 3},
        {"an unreadable cpu.max is no bound", 8, {"", "max", "x 100000", "1 0"}, nullptr, 8},
        {"a quota too large to add to", 8, {"18446744073709551615 100000"}, nullptr, 8},
        {"no CPU said: one", 0, {}, nullptr, 1},
        {"the variable decides", 15, {"100000 100000"}, "6", 6},
        {"above the CPUs too", 1, {}, "32", 32},
        {"an empty variable is no variable", 4, {}, "", 4},
        {"the most", 1, {}, "1024", 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkerChoice choice = workerCount(c.affinity, c.cpuMax, c.variable);
        EXPECT_EQ(choice.workers, c.workers);
        EXPECT_EQ(choice.ignored, "");
    }
}

// As a bad CONVERTIMG_PROGRESS is: said in one line, and the CPUs decide.
TEST(WorkerCount, AVariableThatIsNoCountIsIgnoredWithALine) {
    // 1025 is one past the most accepted, and the last value is 2^64 + 1, which would wrap to a
    // valid 1 in 64 bits.
    for (const char* variable :
         {"0", "-2", "two", "2 ", " 2", "1.5", "1025", "+3", "18446744073709551617"}) {
        SCOPED_TRACE(variable);
        const WorkerChoice choice = workerCount(4, {"300000 100000"}, variable);
        // The quota still binds: 300000 over 100000 is 3, below the 4 CPUs.
        EXPECT_EQ(choice.workers, 3u);
        EXPECT_EQ(choice.ignored, std::string("CONVERTIMG_THREADS=") + variable +
                                      " ignoré (un nombre de 1 à 1024)");
    }
}

}  // namespace
}  // namespace convertimg
