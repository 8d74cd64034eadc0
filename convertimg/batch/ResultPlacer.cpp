#include "convertimg/batch/ResultPlacer.h"

#include <pthread.h>

#include <new>
#include <system_error>
#include <utility>

namespace convertimg {

ResultPlacer::ResultPlacer(bool replace, Finished finished)
    : replace_(replace), finished_(std::move(finished)) {}

void ResultPlacer::tell(WrittenFile written) {
    FileReport report;
    try {  // on any thread, where nothing may escape
        report = written.report;
        report = placeResult(std::move(written), replace_);
    } catch (const std::bad_alloc&) {
        if (report.source.empty()) report = std::move(written.report);  // the copy failed
        report.outcome = Outcome::Failed;  // the result was removed with its temporary name
        report.reason = message(fail(ErrorCode::OutOfMemory));
    }
    finished_(report);
}

void ResultPlacer::place(WrittenFile written) {
    if (!written.result) {
        finished_(written.report);
        return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kThreads; });
    try {
        queue_.push_back(std::move(written));
    } catch (const std::bad_alloc&) {  // left whole: placed here
        lock.unlock();
        tell(std::move(written));
        return;
    }
    if (idle_ == 0 && threads_.size() < kThreads && !startThread() && threads_.empty()) {
        // No thread to be had: placed here, as without this object.
        WrittenFile mine = std::move(queue_.back());
        queue_.pop_back();
        lock.unlock();
        tell(std::move(mine));
        return;
    }
    changed_.notify_all();
}

bool ResultPlacer::startThread() {
    // A new thread takes its creator's name: lent for the start, so that the
    // placer is never seen under a worker's name in ps, top or the tests that
    // count the workers, not even before it runs.
    char own[16] = "ConvertImg";
    ::pthread_getname_np(::pthread_self(), own, sizeof own);
    ::pthread_setname_np(::pthread_self(), "ConvertImg-disk");
    bool started = true;
    try {
        threads_.emplace_back([this] { placeNext(); });
    } catch (const std::system_error&) {
        started = false;
    } catch (const std::bad_alloc&) {
        started = false;
    }
    ::pthread_setname_np(::pthread_self(), own);
    return started;
}

void ResultPlacer::placeNext() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        changed_.wait(lock, [this] { return ending_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) return;  // ending, nothing left
        WrittenFile next = std::move(queue_.front());
        queue_.pop_front();
        changed_.notify_all();  // room for a waiting worker
        lock.unlock();
        tell(std::move(next));
        lock.lock();
    }
}

void ResultPlacer::finish() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

}  // namespace convertimg
