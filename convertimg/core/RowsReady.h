#pragma once

#include <atomic>
#include <limits>

namespace convertimg {

// How many rows of an image, from the top, its decoder has made so far, for an
// encoder that reads them while the decoder goes on.
class RowsReady {
  public:
    static constexpr int kAll = std::numeric_limits<int>::max();

    // Rows 0 ... rows - 1 are final; the count only grows. kAll also once the
    // decoder gave up: the rows it never made stay undefined.
    void publish(int rows) noexcept {
        ready_.store(rows, std::memory_order_release);
        ready_.notify_all();
    }
    // Waits until row y is final, or no more rows will come.
    void waitFor(int y) const noexcept {
        for (int seen; (seen = ready_.load(std::memory_order_acquire)) <= y;)
            ready_.wait(seen, std::memory_order_acquire);
    }

  private:
    std::atomic<int> ready_{0};
};

}  // namespace convertimg
