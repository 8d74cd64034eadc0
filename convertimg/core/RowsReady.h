#pragma once

#include <atomic>
#include <limits>

namespace convertimg {

// How many rows of an image, from the top, its decoder has made so far, for an
// encoder that reads them while the decoder goes on.
class RowsReady {
  public:
    static constexpr int kAll = std::numeric_limits<int>::max();

    // Rows 0 ... rows - 1 are final. The count only grows: a band that ends
    // after the decode was abandoned must not take back the rows released.
    void publish(int rows) noexcept {
        int seen = ready_.load(std::memory_order_relaxed);
        while (seen < rows && !ready_.compare_exchange_weak(seen, rows, std::memory_order_release,
                                                            std::memory_order_relaxed)) {
        }
        ready_.notify_all();
    }
    // The decoder failed: every row is released, those it never made undefined.
    void abandon() noexcept {
        abandoned_.store(true, std::memory_order_relaxed);
        publish(kAll);
    }
    bool abandoned() const noexcept { return abandoned_.load(std::memory_order_relaxed); }
    // Waits until row y is final, or no more rows will come.
    void waitFor(int y) const noexcept {
        for (int seen; (seen = ready_.load(std::memory_order_acquire)) <= y;) {
            ready_.wait(seen, std::memory_order_acquire);
        }
    }

  private:
    std::atomic<int> ready_{0};
    std::atomic<bool> abandoned_{false};
};

}  // namespace convertimg
