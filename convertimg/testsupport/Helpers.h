#pragma once

#include "convertimg/core/PieceScheduler.h"

#include <thread>
#include <vector>

namespace convertimg::test {

// A scheduler with `count` workers waiting in help(), as a run's workers with
// no file left: whatever is handed to it is shared among them and the caller.
class SchedulerWithHelpers {
  public:
    explicit SchedulerWithHelpers(int count) {
        for (int i = 0; i < count; ++i) helpers_.emplace_back([this] { scheduler_.help(); });
        while (count > 0 && !scheduler_.helpersIdle()) std::this_thread::yield();
    }
    ~SchedulerWithHelpers() {
        scheduler_.close();
        helpers_.clear();
    }
    SchedulerWithHelpers(const SchedulerWithHelpers&) = delete;
    SchedulerWithHelpers& operator=(const SchedulerWithHelpers&) = delete;

    PieceScheduler* get() { return &scheduler_; }

  private:
    PieceScheduler scheduler_;
    std::vector<std::jthread> helpers_;
};

}  // namespace convertimg::test
