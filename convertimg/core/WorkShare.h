#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>

namespace convertimg {

// Lends the batch's idle workers to the files still being converted: once the
// list of files is used up, a worker calls help() and runs pieces of other
// workers' images until close(). No thread is started for it, so the cores are
// never oversubscribed.
class WorkShare {
  public:
    // Runs task(0) ... task(count - 1) on the calling thread and on any helpers
    // free meanwhile; returns once all have run. Tasks must not throw.
    void run(std::size_t count, const std::function<void(std::size_t)>& task);

    // True while some worker waits in help(): only then does splitting pay.
    bool helpersIdle() const;

    // Runs other workers' tasks until close().
    void help();
    void close();

  private:
    struct Job {
        const std::function<void(std::size_t)>* task;
        std::size_t count;
        std::size_t next = 0;  // the first task not yet claimed
        std::size_t done = 0;
    };
    // Claims and runs tasks of `job` until none is left unclaimed; `lock` is
    // held on entry and on return.
    void drain(Job& job, std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable work_;      // helpers: a job was queued, or close()
    std::condition_variable finished_;  // owners: a task of theirs is done
    std::list<Job> jobs_;               // owners' jobs until all their tasks are done
    int idle_ = 0;
    bool closed_ = false;
};

}  // namespace convertimg
