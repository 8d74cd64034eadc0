// Idle workers lent to other workers' images: every task runs exactly once,
// whoever runs it, and run() returns only when all of its tasks are done.
#include "core/WorkShare.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace convertimg {
namespace {

struct ShareCase {
    const char* name;
    int helpers;
    int owners;
    std::size_t tasks;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in a failure
// instead of its raw bytes.
void PrintTo(const ShareCase& c, std::ostream* out) {
    *out << c.name;
}

class WorkShareTest : public ::testing::TestWithParam<ShareCase> {};

TEST_P(WorkShareTest, EveryTaskRunsOnceBeforeRunReturns) {
    const ShareCase& c = GetParam();
    WorkShare share;
    std::vector<std::jthread> helpers;
    for (int i = 0; i < c.helpers; ++i) helpers.emplace_back([&] { share.help(); });

    std::vector<std::vector<std::atomic<int>>> runs(static_cast<std::size_t>(c.owners));
    // Atomics can be neither copied nor moved, so each vector is built at full size, its counters
    // at zero, and moved in whole.
    for (auto& r : runs) r = std::vector<std::atomic<int>>(c.tasks);
    std::vector<bool> completeOnReturn(static_cast<std::size_t>(c.owners));
    std::vector<std::jthread> owners;
    for (int o = 0; o < c.owners; ++o) {
        owners.emplace_back([&, o] {
            auto& mine = runs[static_cast<std::size_t>(o)];
            share.run(c.tasks, [&](std::size_t i) {
                // Sleeps of 0, 50 and 100 µs in turn let tasks finish out of order, so that a
                // run() returning too early is likely to show.
                std::this_thread::sleep_for(std::chrono::microseconds(50 * (i % 3)));
                ++mine[i];
            });
            bool all = true;
            // Read on the owner's own thread right after run(), before any join, so a task not yet
            // finished by a helper still counts 0.
            for (auto& n : mine) all = all && n.load() == 1;
            completeOnReturn[static_cast<std::size_t>(o)] = all;
        });
    }
    owners.clear();  // joins
    // Must come before helpers.clear(): help() keeps waiting until close(), so joining the helpers
    // first would never end.
    share.close();
    helpers.clear();
    for (int o = 0; o < c.owners; ++o) {
        EXPECT_TRUE(completeOnReturn[static_cast<std::size_t>(o)]) << "owner " << o;
        // Counted again with every thread ended: a task run a second time after its owner's run()
        // returned shows here as 2.
        for (std::size_t i = 0; i < c.tasks; ++i)
            EXPECT_EQ(runs[static_cast<std::size_t>(o)][i].load(), 1)
                << "owner " << o << ", task " << i;
    }
}

const ShareCase kShareCases[] = {
    {"no_helper", 0, 1, 20},
    {"helpers_one_owner", 3, 1, 50},
    {"helpers_several_owners", 4, 3, 40},
    {"more_helpers_than_tasks", 6, 1, 2},
    {"no_task", 2, 2, 0},
};

INSTANTIATE_TEST_SUITE_P(Shapes, WorkShareTest, ::testing::ValuesIn(kShareCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WorkShare, HelpersWaitUntilClosedAndShowAsIdle) {
    WorkShare share;
    EXPECT_FALSE(share.helpersIdle());
    std::atomic<bool> returned = false;
    std::jthread helper([&] {
        share.help();
        returned = true;
    });
    while (!share.helpersIdle()) std::this_thread::yield();
    // The loop above ended because the helper was seen waiting, so help() has started and, with no
    // task to run, has not returned.
    EXPECT_FALSE(returned.load());
    share.close();
    helper.join();
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(share.helpersIdle());
}

}  // namespace
}  // namespace convertimg
