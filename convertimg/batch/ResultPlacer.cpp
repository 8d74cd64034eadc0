#include "convertimg/batch/ResultPlacer.h"

#include <new>
#include <utility>

#include <pthread.h>

#include "convertimg/batch/FlushTogether.h"
#include "convertimg/batch/StartThread.h"

namespace convertimg {

ResultPlacer::ResultPlacer(bool replace, Finished finished)
    : replace_(replace), finished_(std::move(finished)) {}

FileReport ResultPlacer::placeOne(WrittenFile written, const Status* flushed) {
    FileReport report;
    try {  // on any thread, where nothing may escape
        report = written.report;
        report = flushed ? placeFlushed(std::move(written), replace_, *flushed)
                         : placeResult(std::move(written), replace_);
    } catch (const std::bad_alloc&) {
        if (report.source.empty()) {
            report = std::move(written.report);  // the copy failed
        }
        report.outcome = Outcome::Failed;  // the result was removed with its temporary name
        report.reason = message(fail(ErrorCode::OutOfMemory));
    }
    return report;
}

void ResultPlacer::tell(WrittenFile written) {
    finished_(placeOne(std::move(written), nullptr));
}

void ResultPlacer::placeBatch(std::vector<WrittenFile>& batch) {
    std::vector<const PendingResult*> results;
    std::vector<Status> flushed;
    try {
        results.reserve(batch.size());
        for (const WrittenFile& written : batch) {
            results.push_back(&*written.result);
        }
        flushed = flushTogether(results);
    } catch (const std::bad_alloc&) {  // nothing placed yet: one at a time, as they came
        for (WrittenFile& written : batch) {
            tell(std::move(written));
        }
        return;
    }
    // In the order they came. Their names reach the disk with the next
    // batch's syncfs, which commits the whole file system, or with the
    // folder's flush at the end of the run: a name lost to a power cut before
    // that leaves the earlier result whole, or none, and a hidden file that
    // the next run removes, never a result short of its data.
    for (std::size_t i = 0; i < batch.size(); ++i) {
        finished_(placeOne(std::move(batch[i]), &flushed[i]));
    }
}

void ResultPlacer::place(WrittenFile written) {
    if (!written.result) {
        finished_(written.report);
        return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() + taken_ < kHeld; });
    try {
        queue_.push_back(std::move(written));
    } catch (const std::bad_alloc&) {  // left whole: placed here
        lock.unlock();
        tell(std::move(written));
        return;
    }
    if (idle_ == 0 && threads_.size() < kThreads && !startPlacer() && threads_.empty()) {
        // No thread to be had: placed here, as without this object.
        WrittenFile mine = std::move(queue_.back());
        queue_.pop_back();
        lock.unlock();
        tell(std::move(mine));
        return;
    }
    changed_.notify_all();
}

bool ResultPlacer::startPlacer() {
    // A new thread takes its creator's name: lent for the start, so that the
    // placer is never seen under a worker's name in ps, top or the tests that
    // count the workers, not even before it runs.
    char own[16] = "ConvertImg";
    ::pthread_getname_np(::pthread_self(), own, sizeof own);
    ::pthread_setname_np(::pthread_self(), "ConvertImg-disk");
    const bool started = startThread(threads_, [this] { placeNext(); });
    ::pthread_setname_np(::pthread_self(), own);
    return started;
}

void ResultPlacer::placeNext() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        changed_.wait(lock, [this] { return ending_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) {
            return;  // ending, nothing left
        }
        std::vector<WrittenFile> batch;
        try {
            batch.reserve(queue_.size());
        } catch (const std::bad_alloc&) {  // taken alone, as it is
        }
        if (batch.capacity() == 0) {
            WrittenFile next = std::move(queue_.front());
            queue_.pop_front();
            ++taken_;
            lock.unlock();
            tell(std::move(next));
            lock.lock();
            --taken_;
            changed_.notify_all();  // room for a waiting worker
            continue;
        }
        // Every result ready now, and none waited for.
        for (const std::size_t ready = batch.capacity(); batch.size() < ready && !queue_.empty();
             queue_.pop_front()) {
            batch.push_back(std::move(queue_.front()));
        }
        const std::size_t taken = batch.size();
        taken_ += taken;
        lock.unlock();
        placeBatch(batch);
        lock.lock();
        taken_ -= taken;
        changed_.notify_all();  // room for waiting workers
    }
}

void ResultPlacer::finish() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) {
        if (t.joinable()) {
            t.join();
        }
    }
    threads_.clear();
}

}  // namespace convertimg
