// The run's one pool: every task runs exactly once, whoever runs it, and run()
// returns only when all of its tasks are done; a worker that would wait (for
// its own last pieces, for memory) runs other images' pieces; memory admits
// images in order within the budget; a stop hands out no more pieces; a run's
// start can wait for its helpers.
#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <new>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/core/OrderedPieces.h"
#include "convertimg/core/PieceScheduler.h"
#include "convertimg/core/StopRequest.h"
#include "convertimg/testsupport/Helpers.h"

namespace convertimg {
namespace {

using test::eventually;

struct ShareCase {
    const char* name;
    int helpers;
    int owners;
    std::size_t tasks;
};

void PrintTo(const ShareCase& c, std::ostream* out) {
    *out << c.name;
}

class PieceSchedulerTest : public ::testing::TestWithParam<ShareCase> {};

TEST_P(PieceSchedulerTest, EveryTaskRunsOnceBeforeRunReturns) {
    const ShareCase& c = GetParam();
    PieceScheduler share;
    std::vector<std::jthread> helpers;
    for (int i = 0; i < c.helpers; ++i) {
        helpers.emplace_back([&] { share.help(); });
    }

    std::vector<std::vector<std::atomic<int>>> runs(static_cast<std::size_t>(c.owners));
    for (auto& r : runs) {
        r = std::vector<std::atomic<int>>(c.tasks);
    }
    // Not vector<bool>: owners set their entries at once.
    std::vector<char> completeOnReturn(static_cast<std::size_t>(c.owners));
    std::vector<std::jthread> owners;
    for (int o = 0; o < c.owners; ++o) {
        owners.emplace_back([&, o] {
            auto& mine = runs[static_cast<std::size_t>(o)];
            share.run(c.tasks, [&](std::size_t i) {
                std::this_thread::sleep_for(std::chrono::microseconds(50 * (i % 3)));
                ++mine[i];
            });
            bool all = true;
            for (auto& n : mine) {
                all = all && n.load() == 1;
            }
            completeOnReturn[static_cast<std::size_t>(o)] = all ? 1 : 0;
        });
    }
    owners.clear();  // joins
    share.close();
    helpers.clear();
    for (int o = 0; o < c.owners; ++o) {
        EXPECT_TRUE(completeOnReturn[static_cast<std::size_t>(o)]) << "owner " << o;
        for (std::size_t i = 0; i < c.tasks; ++i) {
            EXPECT_EQ(runs[static_cast<std::size_t>(o)][i].load(), 1)
                << "owner " << o << ", task " << i;
        }
    }
}

const ShareCase kShareCases[] = {
    {"no_helper", 0, 1, 20},
    {"helpers_one_owner", 3, 1, 50},
    {"helpers_several_owners", 4, 3, 40},
    {"more_helpers_than_tasks", 6, 1, 2},
    {"no_task", 2, 2, 0},
};

INSTANTIATE_TEST_SUITE_P(Shapes, PieceSchedulerTest, ::testing::ValuesIn(kShareCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PieceScheduler, HelpersWaitUntilClosedAndShowAsIdle) {
    PieceScheduler share;
    EXPECT_FALSE(share.helpersIdle());
    std::atomic<bool> returned = false;
    std::jthread helper([&] {
        share.help();
        returned = true;
    });
    while (!share.helpersIdle()) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(returned.load());
    share.close();
    helper.join();
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(share.helpersIdle());
}

// A run's start waits for its helpers: not while fewer wait than it asked
// for, at once when the last arrives; a close ends the wait too.
TEST(PieceScheduler, AwaitIdleReturnsOnceThatManyWait) {
    PieceScheduler share;
    std::atomic<bool> returned = false;
    std::jthread awaiting([&] {
        share.awaitIdle(3);
        returned = true;
    });
    std::vector<std::jthread> helpers;
    for (int i = 0; i < 2; ++i) {
        helpers.emplace_back([&] { share.help(); });
    }
    ASSERT_TRUE(eventually([&] { return share.helpersIdle(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load()) << "returned with two helpers waiting of three";
    helpers.emplace_back([&] { share.help(); });
    EXPECT_TRUE(eventually([&] { return returned.load(); }));

    PieceScheduler closing;
    std::atomic<bool> ended = false;
    std::jthread waiting([&] {
        closing.awaitIdle(2);
        ended = true;
    });
    closing.close();
    EXPECT_TRUE(eventually([&] { return ended.load(); }));
    share.close();
}

// Owner A's last piece is held on a helper; B's image can only finish if A
// runs B's second piece while it waits.
TEST(PieceScheduler, AnOwnerWaitingForItsLastPieceRunsOtherImagesPieces) {
    PieceScheduler scheduler;
    std::atomic<bool> releaseHelper = false;
    std::atomic<bool> helperHolds = false;
    std::jthread helper([&] { scheduler.help(); });
    ASSERT_TRUE(eventually([&] { return scheduler.helpersIdle(); }));

    std::atomic<bool> bSecondRan = false;
    std::thread::id bSecondThread;
    std::jthread a([&] {
        scheduler.run(2, [&](std::size_t i) {
            if (i == 0) {
                // Ours: let the helper take piece 1 before we look for more.
                eventually([&] { return helperHolds.load(); });
                return;
            }
            helperHolds = true;
            eventually([&] { return releaseHelper.load(); });
        });
    });
    ASSERT_TRUE(eventually([&] { return helperHolds.load(); }));
    std::jthread b([&] {
        scheduler.run(2, [&](std::size_t i) {
            if (i == 0) {
                eventually([&] { return bSecondRan.load(); });
                return;
            }
            bSecondThread = std::this_thread::get_id();
            bSecondRan = true;
        });
    });
    const std::thread::id aThread = a.get_id();
    b.join();
    releaseHelper = true;
    a.join();
    scheduler.close();
    EXPECT_TRUE(bSecondRan.load());
    EXPECT_EQ(bSecondThread, aThread);
}

// start() hands a task to a free worker while the caller goes on with its
// own work; with none free, finish() runs it on the caller.
TEST(PieceScheduler, StartedTasksRunWhileTheCallerWorks) {
    for (const bool withHelper : {true, false}) {
        PieceScheduler scheduler;
        std::jthread helper;
        if (withHelper) {
            helper = std::jthread([&] { scheduler.help(); });
            ASSERT_TRUE(eventually([&] { return scheduler.helpersIdle(); }));
        }
        std::atomic<bool> ran = false;
        std::thread::id ranOn;
        const std::function<void(std::size_t)> task = [&](std::size_t) {
            ranOn = std::this_thread::get_id();
            ran = true;
        };
        PieceScheduler::Started started = scheduler.start(1, task);
        ASSERT_TRUE(started);
        // The caller's own work, which the helper's task does not wait for.
        if (withHelper) {
            EXPECT_TRUE(eventually([&] { return ran.load(); }));
        }
        EXPECT_TRUE(scheduler.finish(started));
        EXPECT_FALSE(started);
        EXPECT_TRUE(ran.load());
        EXPECT_EQ(ranOn == std::this_thread::get_id(), !withHelper);
        scheduler.close();
    }
}

TEST(PieceScheduler, AWorkerWaitingForMemoryRunsPieces) {
    PieceScheduler scheduler(100);
    auto held = scheduler.admit(80);
    std::atomic<bool> waiterAdmitted = false;
    std::thread::id waiterThread;
    std::jthread waiter([&] {
        waiterThread = std::this_thread::get_id();
        auto mine = scheduler.admit(50);
        waiterAdmitted = true;
    });
    std::thread::id secondRanOn;
    std::atomic<bool> secondRan = false;
    const bool complete = scheduler.run(2, [&](std::size_t i) {
        if (i == 0) {
            eventually([&] { return secondRan.load(); });
            return;
        }
        secondRanOn = std::this_thread::get_id();
        secondRan = true;
    });
    EXPECT_TRUE(complete);
    EXPECT_TRUE(secondRan.load());
    EXPECT_FALSE(waiterAdmitted.load());
    held.release();
    waiter.join();
    EXPECT_TRUE(waiterAdmitted.load());
    EXPECT_EQ(secondRanOn, waiterThread);
    EXPECT_EQ(scheduler.heldBytes(), 0u);
}

// A caller that has to wait is told so once, before it waits, so that it
// gives back what it holds meanwhile; one that fits at once is not.
TEST(PieceScheduler, ACallerThatMustWaitIsToldOnceBeforeWaiting) {
    PieceScheduler scheduler(100);
    std::atomic<int> told = 0;
    auto first = scheduler.admit(60, [&] { ++told; });
    EXPECT_EQ(told.load(), 0);
    std::atomic<bool> admitted = false;
    std::jthread waiter([&] {
        auto second = scheduler.admit(60, [&] { ++told; });
        admitted = true;
    });
    eventually([&] { return told == 1; });
    EXPECT_FALSE(admitted.load());
    first.release();
    waiter.join();
    EXPECT_TRUE(admitted.load());
    EXPECT_EQ(told.load(), 1);
}

struct BudgetCase {
    const char* name;
    std::uint64_t budget;
    std::vector<std::uint64_t> images;  // asked for by one thread each, in this order
    std::uint64_t mostHeld;             // the most held at once, at most
};

void PrintTo(const BudgetCase& c, std::ostream* out) {
    *out << c.name;
}

class Budget : public ::testing::TestWithParam<BudgetCase> {};

// Threads ask one after the other; each holds its image a while. Nothing is
// refused, and the budget is kept except by an image too large for it, which
// is then held alone.
TEST_P(Budget, AdmitsEveryImageWithinTheBudget) {
    const BudgetCase& c = GetParam();
    PieceScheduler scheduler(c.budget);
    std::mutex mutex;
    std::uint64_t held = 0, most = 0;
    bool largeShared = false;
    std::vector<std::jthread> threads;
    for (const std::uint64_t bytes : c.images) {
        threads.emplace_back([&, bytes] {
            auto admission = scheduler.admit(bytes);
            {
                std::lock_guard lock(mutex);
                held += bytes;
                most = std::max(most, held);
                if (bytes > c.budget && held != bytes) {
                    largeShared = true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::lock_guard lock(mutex);
            held -= bytes;
        });
        // The next thread asks only once this one waits or holds.
        eventually([&] { return scheduler.helpersIdle() || scheduler.heldBytes() > 0; });
    }
    threads.clear();
    EXPECT_LE(most, c.mostHeld);
    EXPECT_FALSE(largeShared);
    EXPECT_EQ(scheduler.heldBytes(), 0u);
}

const BudgetCase kBudgetCases[] = {
    {"all_fit", 1000, {100, 200, 300, 50}, 650},
    {"two_at_a_time", 100, {50, 50, 50, 50, 50, 50}, 100},
    {"one_larger_than_the_budget_runs_alone", 100, {40, 250, 40, 40}, 250},
    {"every_one_larger", 10, {20, 30, 20}, 30},
};

INSTANTIATE_TEST_SUITE_P(Images, Budget, ::testing::ValuesIn(kBudgetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PieceScheduler, AdmissionsAreServedInTheOrderAsked) {
    PieceScheduler scheduler(100);
    auto first = scheduler.admit(90);
    std::atomic<bool> smallDone = false;
    std::jthread large([&] {
        auto a = scheduler.admit(60);
        eventually([&] { return smallDone.load(); });
    });
    ASSERT_TRUE(eventually([&] { return scheduler.helpersIdle(); }));
    std::uint64_t heldWithSmall = 0;
    std::jthread small([&] {
        // Would fit beside the first at once, but comes after the large one.
        auto a = scheduler.admit(10);
        heldWithSmall = scheduler.heldBytes();
        smallDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(smallDone.load());
    first.release();
    small.join();
    large.join();
    EXPECT_EQ(heldWithSmall, 70u);
}

// A stop of the whole run (a signal, "Annuler") hands out no more pieces, to
// this image or to the next.
TEST(PieceScheduler, AStopHandsOutNoMorePieces) {
    PieceScheduler scheduler;
    std::vector<int> ran(6);
    EXPECT_FALSE(scheduler.run(6, [&](std::size_t i) {
        ++ran[i];
        if (i == 1) {
            requestStop(0);
        }
    }));
    EXPECT_EQ(ran, (std::vector<int>{1, 1, 0, 0, 0, 0}));
    EXPECT_FALSE(scheduler.run(3, [&](std::size_t) { ADD_FAILURE() << "ran after the stop"; }));
    withdrawStopRequest();
}

// Pieces made on any thread are written in order; the first failure ends the
// writing there, and an allocation failure on a worker becomes an error.
struct OrderCase {
    const char* name;
    int helpers;
    std::size_t pieces;
    std::ptrdiff_t failingPiece;  // -1: none
    bool outOfMemory;
    bool slowFirst = false;  // the others could run far ahead of it
};

void PrintTo(const OrderCase& c, std::ostream* out) {
    *out << c.name;
}

class InOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(InOrder, WritesPiecesInOrderUpToTheFirstFailure) {
    const OrderCase& c = GetParam();
    PieceScheduler scheduler;
    std::vector<std::jthread> helpers;
    for (int i = 0; i < c.helpers; ++i) {
        helpers.emplace_back([&] { scheduler.help(); });
    }
    ASSERT_TRUE(eventually([&] { return c.helpers == 0 || scheduler.helpersIdle(); }));
    std::vector<std::size_t> written;
    std::atomic<std::size_t> writtenCount = 0;
    std::atomic<std::size_t> mostAhead = 0;
    const std::function<Status(std::size_t, std::size_t&)> make = [&](std::size_t k,
                                                                      std::size_t& piece) {
        const std::size_t ahead = k - std::min(k, writtenCount.load());
        for (std::size_t most = mostAhead;
             ahead > most && !mostAhead.compare_exchange_weak(most, ahead);) {
        }
        if (c.slowFirst && k == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        // Later pieces are quicker, so that they are ready ahead of their turn.
        std::this_thread::sleep_for(std::chrono::microseconds(20 * ((c.pieces - k) % 7)));
        if (static_cast<std::ptrdiff_t>(k) == c.failingPiece) {
            if (c.outOfMemory) {
                throw std::bad_alloc();
            }
            return Status(fail(ErrorCode::WriteFailed, "morceau"));
        }
        piece = k * 10;
        return Status(Ok{});
    };
    const std::function<Status(std::size_t, std::size_t&)> write = [&](std::size_t k,
                                                                       std::size_t& piece) {
        EXPECT_EQ(piece, k * 10);
        written.push_back(k);
        ++writtenCount;
        return Status(Ok{});
    };
    const Status done = makeInOrder<std::size_t>(&scheduler, c.pieces, make, write);
    scheduler.close();
    helpers.clear();
    EXPECT_LT(mostAhead.load(), kPiecesAhead);
    // After a failure, pieces before it that were still being made are
    // dropped too: the output is discarded anyway.
    if (c.failingPiece < 0) {
        ASSERT_EQ(written.size(), c.pieces);
    } else {
        ASSERT_LE(written.size(), static_cast<std::size_t>(c.failingPiece));
    }
    for (std::size_t k = 0; k < written.size(); ++k) {
        EXPECT_EQ(written[k], k);
    }
    if (c.failingPiece < 0) {
        EXPECT_TRUE(done);
    } else {
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().code,
                  c.outOfMemory ? ErrorCode::OutOfMemory : ErrorCode::WriteFailed);
    }
}

const OrderCase kOrderCases[] = {
    {"alone", 0, 30, -1, false},
    {"with_helpers", 5, 200, -1, false},
    {"one_piece", 5, 1, -1, false},
    {"failure_midway", 4, 60, 17, false},
    {"first_piece_fails", 4, 10, 0, false},
    {"out_of_memory_on_a_worker", 4, 40, 25, true},
    {"slow_first_piece", 8, 300, -1, false, true},
};

INSTANTIATE_TEST_SUITE_P(Shapes, InOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InOrder, AStopMidwayIsReportedAsCancelled) {
    PieceScheduler scheduler;
    std::vector<std::size_t> written;
    const Status done = makeInOrder<int>(
        &scheduler, 10,
        [&](std::size_t k, int&) {
            if (k == 3) {
                requestStop(0);
            }
            return Status(Ok{});
        },
        [&](std::size_t k, int&) {
            written.push_back(k);
            return Status(Ok{});
        });
    withdrawStopRequest();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().code, ErrorCode::Cancelled);
    EXPECT_EQ(written, (std::vector<std::size_t>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace convertimg
