#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/core/PieceScheduler.h"
#include "convertimg/core/RunContext.h"

namespace convertimg::test {

// Spins until `done` or a few seconds have gone: a scheduler that never lets
// the awaited thread in fails the test instead of hanging it.
inline bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// A scheduler with `count` workers waiting in help(), as a run's workers with
// no file left: whatever is handed to it is shared among them and the caller.
class SchedulerWithHelpers {
  public:
    explicit SchedulerWithHelpers(int count) {
        for (int i = 0; i < count; ++i) {
            helpers_.emplace_back([this] { scheduler_.help(); });
        }
        while (count > 0 && !scheduler_.helpersIdle()) {
            std::this_thread::yield();
        }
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

// A context's gate that notes the sizes of the large blocks asked for, and of
// those that were fresh.
class RecordingGate final : public RunContext::PixelGate {
  public:
    RecordingGate() = default;
    ~RecordingGate() = default;
    RecordingGate(const RecordingGate&) = delete;
    RecordingGate& operator=(const RecordingGate&) = delete;

    void beforeLargeBlock(std::size_t bytes) override { asked.push_back(bytes); }
    void freshLargeBlock(std::uint8_t* data, std::size_t bytes) override {
        fresh.push_back(bytes);
        EXPECT_NE(data, nullptr);
    }
    std::vector<std::size_t> asked;
    std::vector<std::size_t> fresh;
};

}  // namespace convertimg::test
