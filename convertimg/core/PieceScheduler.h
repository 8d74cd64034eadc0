#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <mutex>

namespace convertimg {

// One pool of threads for the files of a run and for the pieces of each image
// (row bands, strips, pieces of a stream). No thread is started here: the
// batch's workers run pieces whenever they would otherwise wait, whether they
// have no file left, wait for their own image's last pieces, or wait for
// memory to admit their next image. So the cores are never oversubscribed.
class PieceScheduler {
    struct Job {
        const std::function<void(std::size_t)>* task;
        std::size_t count;
        std::size_t next = 0;  // the first task not yet claimed
        std::size_t done = 0;  // claimed tasks run, and tasks skipped after a stop
        bool skipped = false;
    };

  public:
    static constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

    // `memoryBudget`: bytes of decoded images that may be open at once.
    explicit PieceScheduler(std::uint64_t memoryBudget = kUnlimited) : budget_(memoryBudget) {}

    // Runs task(0) ... task(count - 1) on the calling thread and on any worker
    // free meanwhile, claimed in order; returns once every claimed task is
    // done. Once a stop of the run is asked (stopRequested()), tasks not yet
    // claimed are no longer handed out: false then. Tasks must not throw.
    bool run(std::size_t count, const std::function<void(std::size_t)>& task);

    // run() in two halves, for a caller with work of its own meanwhile:
    // start() hands the tasks to free workers without waiting; finish() then
    // runs those none has claimed and returns as run() does. `task` must live
    // until finish(), which every start() must meet.
    class Started {
      public:
        explicit operator bool() const { return started_; }

      private:
        friend class PieceScheduler;
        std::list<Job>::iterator job_;
        bool started_ = false;
    };
    Started start(std::size_t count, const std::function<void(std::size_t)>& task);
    bool finish(Started& started);

    // True while some worker waits for work: only then does splitting pay.
    bool helpersIdle() const;
    // Waits until `count` workers wait for work, or close(): at a run's start,
    // so that its first images, which split their work only when a worker
    // waits, find the workers that have no file of their own there.
    void awaitIdle(int count);

    // Runs other workers' tasks until close().
    void help();
    void close();

    // Decoded bytes held on behalf of one image until destroyed.
    class Admission {
      public:
        Admission() = default;
        Admission(Admission&& other) noexcept;
        Admission& operator=(Admission&& other) noexcept;
        ~Admission() { release(); }
        // True from admit() until release().
        explicit operator bool() const { return owner_ != nullptr; }
        // More bytes for the same image, taken without waiting.
        void add(std::uint64_t bytes);
        void release();

      private:
        friend class PieceScheduler;
        Admission(PieceScheduler* owner, std::uint64_t bytes) : owner_(owner), bytes_(bytes) {}
        PieceScheduler* owner_ = nullptr;
        std::uint64_t bytes_ = 0;
    };

    // Waits, running other images' pieces meanwhile, until `bytes` fit in the
    // budget beside the images admitted before, then holds them. An image
    // larger than the whole budget is admitted once nothing else is held, so
    // it runs by itself. Callers are served in the order they came.
    // `beforeWaiting`, when given, runs once, outside the lock, if the caller
    // has to wait: to give back memory it holds meanwhile.
    Admission admit(std::uint64_t bytes, const std::function<void()>& beforeWaiting = {});
    std::uint64_t heldBytes() const;

  private:
    // Queues a job; `mutex_` is held.
    std::list<Job>::iterator push(std::size_t count, const std::function<void(std::size_t)>& task);
    // Runs the job's unclaimed tasks, then others' until its last is done,
    // and removes it; false when a stop skipped some.
    bool complete(std::list<Job>::iterator mine, std::unique_lock<std::mutex>& lock);
    // Claims and runs one task of `job`; `lock` is held on entry and on return.
    void runOne(Job& job, std::unique_lock<std::mutex>& lock);
    Job* openJob();
    // Waits for a change, counted as a worker free for pieces.
    void waitIdle(std::unique_lock<std::mutex>& lock);
    void give(std::uint64_t bytes);

    mutable std::mutex mutex_;
    std::condition_variable changed_;  // a job was queued or finished, memory freed, close()
    std::list<Job> jobs_;              // oldest first: their images finish and free memory first
    int idle_ = 0;
    std::condition_variable moreIdle_;  // idle_ grew, while someone awaits it
    int awaitingIdle_ = 0;
    bool closed_ = false;
    const std::uint64_t budget_;
    std::uint64_t held_ = 0;
    std::uint64_t nextTicket_ = 0;  // admission requests are served in this order
    std::uint64_t serving_ = 0;
};

// task(0) ... task(count - 1): shared with the scheduler's workers when one is
// given, otherwise in order on the calling thread. False when a stop left
// some unrun. Tasks must not throw.
bool runPieces(PieceScheduler* scheduler, std::size_t count,
               const std::function<void(std::size_t)>& task);

}  // namespace convertimg
