/*
 * Shares one mutex-guarded list of jobs between threads that would otherwise wait. A caller queues
 * a job, claims its tasks one by one beside the other workers, and helps with other jobs until its
 * own last task is done. Callers of admit() wait in the same way, by ticket, until their bytes fit
 * in the budget. Tasks run with the mutex released, and every wait on changed_ sits in a loop that
 * looks at the state again.
 */
#include "convertimg/core/PieceScheduler.h"

#include <utility>

#include "convertimg/core/StopRequest.h"

namespace convertimg {

void PieceScheduler::runOne(Job& job, std::unique_lock<std::mutex>& lock) {
    if (stopRequested()) {
        // Unclaimed tasks count as done, so the owner's wait still ends. With count 10, next 6 and
        // done 4, done becomes 8, and the two tasks still running bring it to 10.
        job.done += job.count - job.next;
        job.next = job.count;
        job.skipped = true;
    } else {
        // Claimed under the lock, so no two threads get the same index. The job outlives the
        // unlocked call, since its owner erases it only once done reaches count.
        const std::size_t i = job.next++;
        lock.unlock();
        (*job.task)(i);
        lock.lock();
        ++job.done;
    }
    if (job.done == job.count) {
        changed_.notify_all();
    }
}

// Returns after any wake-up, even a spurious one, so callers must test their condition again. They
// test it under the same lock, so no change slips in before the wait.
void PieceScheduler::waitIdle(std::unique_lock<std::mutex>& lock) {
    ++idle_;
    if (awaitingIdle_ > 0) {
        moreIdle_.notify_all();
    }
    changed_.wait(lock);
    --idle_;
}

PieceScheduler::Job* PieceScheduler::openJob() {
    for (Job& j : jobs_) {
        if (j.next < j.count) {
            return &j;
        }
    }
    return nullptr;
}

std::list<PieceScheduler::Job>::iterator PieceScheduler::push(
    std::size_t count, const std::function<void(std::size_t)>& task) {
    jobs_.push_back(Job{&task, count});
    // A busy worker needs no wake-up: it looks for open jobs before it next waits.
    if (idle_ > 0) {
        changed_.notify_all();
    }
    return std::prev(jobs_.end());
}

bool PieceScheduler::complete(std::list<Job>::iterator mine, std::unique_lock<std::mutex>& lock) {
    for (;;) {
        if (mine->next < mine->count) {
            runOne(*mine, lock);
        } else if (mine->done == mine->count) {
            break;
        } else if (Job* other = openJob()) {
            // Our last pieces are with other workers: help with theirs.
            runOne(*other, lock);
        } else {
            waitIdle(lock);
        }
    }
    const bool whole = !mine->skipped;
    jobs_.erase(mine);
    return whole;
}

bool PieceScheduler::run(std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count == 0) {
        return true;
    }
    std::unique_lock lock(mutex_);
    // The caller claims the first task before any worker can.
    return complete(push(count, task), lock);
}

PieceScheduler::Started PieceScheduler::start(std::size_t count,
                                              const std::function<void(std::size_t)>& task) {
    Started started;
    if (count == 0) {
        return started;
    }
    std::lock_guard lock(mutex_);
    started.job_ = push(count, task);
    started.started_ = true;
    return started;
}

bool PieceScheduler::finish(Started& started) {
    if (!started) {
        return true;
    }
    // Cleared first, as complete() erases the job: a second finish() then returns true without
    // touching the dead iterator.
    started.started_ = false;
    std::unique_lock lock(mutex_);
    return complete(started.job_, lock);
}

bool PieceScheduler::helpersIdle() const {
    std::lock_guard lock(mutex_);
    return idle_ > 0;
}

void PieceScheduler::awaitIdle(int count) {
    std::unique_lock lock(mutex_);
    // Tells waitIdle() that someone listens on moreIdle_; without it no notice is sent.
    ++awaitingIdle_;
    moreIdle_.wait(lock, [&] { return idle_ >= count || closed_; });
    --awaitingIdle_;
}

void PieceScheduler::help() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Open jobs come before the closed_ test, so tasks queued before close() are still
        // claimed.
        if (Job* job = openJob()) {
            runOne(*job, lock);
            continue;
        }
        if (closed_) {
            return;
        }
        waitIdle(lock);
    }
}

void PieceScheduler::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
    moreIdle_.notify_all();
}

PieceScheduler::Admission PieceScheduler::admit(std::uint64_t bytes,
                                                const std::function<void()>& beforeWaiting) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    bool told = !beforeWaiting;
    for (;;) {
        // add() can push held_ over the budget, and budget_ - held_ would then wrap, hence the
        // test before it. With a budget of 100 and 70 held, 30 fits and 31 waits.
        const bool fits = held_ == 0 || (held_ <= budget_ && bytes <= budget_ - held_);
        // A small request waits behind a larger one that came earlier, so the large one is not
        // overtaken for ever.
        if (ticket == serving_ && fits) {
            break;
        }
        if (!told) {
            told = true;
            lock.unlock();
            beforeWaiting();
            lock.lock();
            // The lock was released, so the turn and the room are tested again before waiting.
            continue;
        }
        if (Job* job = openJob()) {
            runOne(*job, lock);
        } else {
            waitIdle(lock);
        }
    }
    held_ += bytes;
    ++serving_;
    changed_.notify_all();  // the next in line may fit as well
    return Admission(this, bytes);
}

std::uint64_t PieceScheduler::heldBytes() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void PieceScheduler::give(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    held_ -= bytes;
    changed_.notify_all();
}

bool runPieces(PieceScheduler* scheduler, std::size_t count,
               const std::function<void(std::size_t)>& task) {
    if (scheduler) {
        return scheduler->run(count, task);
    }
    for (std::size_t k = 0; k < count; ++k) {
        // Read before each task, so a stop that comes during the last one still gives true.
        if (stopRequested()) {
            return false;
        }
        task(k);
    }
    return true;
}

PieceScheduler::Admission::Admission(Admission&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

PieceScheduler::Admission& PieceScheduler::Admission::operator=(Admission&& other) noexcept {
    if (this != &other) {
        // Gives back the bytes held so far, which would otherwise stay counted in held_.
        release();
        owner_ = std::exchange(other.owner_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void PieceScheduler::Admission::add(std::uint64_t bytes) {
    if (!owner_) {
        return;
    }
    std::lock_guard lock(owner_->mutex_);
    // May exceed the budget; later requests then wait until enough is given back.
    owner_->held_ += bytes;
    bytes_ += bytes;
}

void PieceScheduler::Admission::release() {
    if (owner_) {
        owner_->give(bytes_);
    }
    // Makes a second release(), such as the destructor's, do nothing.
    owner_ = nullptr;
    bytes_ = 0;
}

}  // namespace convertimg
