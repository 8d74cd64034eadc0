/*
 * Shares jobs of numbered tasks between their owners and helping threads. One mutex guards the job
 * list and its counters; tasks run with it released.
 */
#include "WorkShare.h"

namespace convertimg {

void WorkShare::drain(Job& job, std::unique_lock<std::mutex>& lock) {
    while (job.next < job.count) {
        const std::size_t i = job.next++;
        lock.unlock();
        (*job.task)(i);
        lock.lock();
        ++job.done;
        if (job.done == job.count) finished_.notify_all();
    }
}

void WorkShare::run(std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count == 0) return;
    std::unique_lock lock(mutex_);
    jobs_.push_front(Job{&task, count});
    const auto mine = jobs_.begin();
    if (idle_ > 0) work_.notify_all();
    drain(*mine, lock);
    // Helpers may still be running tasks claimed from this job, so the job and the caller's
    // function must stay alive until done reaches count.
    finished_.wait(lock, [&] { return mine->done == mine->count; });
    jobs_.erase(mine);
}

bool WorkShare::helpersIdle() const {
    std::lock_guard lock(mutex_);
    return idle_ > 0;
}

void WorkShare::help() {
    std::unique_lock lock(mutex_);
    for (;;) {
        Job* job = nullptr;
        for (Job& j : jobs_) {
            if (j.next < j.count) {
                job = &j;
                break;
            }
        }
        if (job) {
            drain(*job, lock);
            // The drained job may be erased once the lock is released, so the search starts
            // afresh.
            continue;
        }
        // Checked only when no task is unclaimed, so closing does not abandon queued work.
        if (closed_) return;
        ++idle_;
        work_.wait(lock);
        --idle_;
    }
}

void WorkShare::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    work_.notify_all();
}

}  // namespace convertimg
