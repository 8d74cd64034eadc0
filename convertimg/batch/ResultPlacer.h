#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "convertimg/batch/ConvertFile.h"
#include "convertimg/batch/Progress.h"

namespace convertimg {

// Written results are put on the disk and named on threads of their own, so
// that a worker goes on to its next file while the disk catches up: the flush
// of a small result waits for the disk a few milliseconds, with its core idle
// (a third of the time of 300 small images), and the kernel frees a replaced
// result's pages and blocks on the thread that removes it. The threads mostly
// sleep in the kernel; they take no core from the workers.
//
// A thread takes every result waiting at once: their data is flushed together
// (FlushTogether.h), then each is put in place and told of in the order it
// came. One batch is flushed at a time: the results that become ready during
// its flush wait for it, and the next thread takes them all, while the first
// places its own. A batch never waits for more results than are ready; a
// lone result is flushed on its own. The earlier results that a batch
// replaced are removed by the threads free of other work, side by side.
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
    // kHeld results are queued or being placed, so that a run holds a bounded
    // number of descriptors.
    void place(WrittenFile written);
    // Returns once every file handed over has been told of.
    void finish();

    // Threads at the most, and results queued or being placed at the most:
    // room for large batches (310 small images, bmp to jpg: 61 ms with 32
    // held, 54 ms with 128, 50 ms with no flush at all), well within the 256
    // files the signal handler can remove (TemporaryFiles.cpp).
    static constexpr std::size_t kThreads = 16;
    static constexpr std::size_t kHeld = 8 * kThreads;

  private:
    void placeNext();
    // False when no thread can be started (a process or memory limit).
    bool startPlacer();
    void tell(WrittenFile written);
    // The batch's flush, one status a result; none when each is to be
    // flushed as it is placed (no memory to flush them together).
    std::vector<Status> flushBatch(const std::vector<WrittenFile>& batch);
    void placeBatch(std::vector<WrittenFile>& batch, const std::vector<Status>& flushed);
    // The file's report once its result is placed after `flushed` (when
    // given: else flushed here), or failed; never throws. An earlier result
    // it replaced is left in `earlier` to be removed, when both are given.
    FileReport placeOne(WrittenFile written, const Status* flushed, std::string* earlier);

    const bool replace_;
    const Finished finished_;
    std::mutex mutex_;
    std::condition_variable changed_;  // a result queued or placed, or the end
    std::deque<WrittenFile> queue_;
    std::deque<std::string> removals_;  // earlier results replaced, still to remove
    std::size_t idle_ = 0;
    std::size_t taken_ = 0;  // results taken by a thread, not yet told of
    bool flushing_ = false;  // a thread is flushing its batch
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace convertimg
