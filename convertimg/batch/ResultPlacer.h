#pragma once

#include "convertimg/batch/ConvertFile.h"
#include "convertimg/batch/Progress.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace convertimg {

// Written results are put on the disk and named on threads of their own, so
// that a worker goes on to its next file while the disk catches up: the flush
// of a small result waits for the disk a few milliseconds, with its core idle
// (a third of the time of 300 small images), and the kernel frees a replaced
// result's pages and blocks on the thread that removes it. The threads mostly
// sleep in the kernel; they take no core from the workers.
class ResultPlacer {
  public:
    using Finished = std::function<void(const FileReport&)>;

    // `finished` is told of each file once its result is placed (or failed),
    // from any of the threads; `replace` as placeResult takes it.
    ResultPlacer(bool replace, Finished finished);
    ~ResultPlacer() { finish(); }
    ResultPlacer(const ResultPlacer&) = delete;
    ResultPlacer& operator=(const ResultPlacer&) = delete;

    // Places the file's result, if it has one, on a thread of its own, then
    // tells `finished`; a file with no result is told of at once. Waits while
    // as many results as there are threads wait for one, so that a run holds
    // a bounded number of descriptors.
    void place(WrittenFile written);
    // Returns once every file handed over has been told of.
    void finish();

    // Threads at the most, and results waiting for one at the most.
    static constexpr std::size_t kThreads = 16;

  private:
    void placeNext();
    // False when no thread can be started (a process or memory limit).
    bool startThread();
    void tell(WrittenFile written);

    const bool replace_;
    const Finished finished_;
    std::mutex mutex_;
    std::condition_variable changed_;  // a result queued or placed, or the end
    std::deque<WrittenFile> queue_;
    std::size_t idle_ = 0;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace convertimg
