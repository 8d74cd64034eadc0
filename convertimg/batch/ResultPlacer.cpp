#include "convertimg/batch/ResultPlacer.h"

#include <new>
#include <utility>

#include <pthread.h>

#include "convertimg/batch/FlushTogether.h"
#include "convertimg/batch/StartThread.h"

namespace convertimg {

ResultPlacer::ResultPlacer(bool replace, Finished finished)
    : replace_(replace), finished_(std::move(finished)) {}

FileReport ResultPlacer::placeOne(WrittenFile written, const Status* flushed,
                                  std::string* earlier) {
    FileReport report;
    try {  // on any thread, where nothing may escape
        report = written.report;
        report = flushed ? placeFlushed(std::move(written), replace_, *flushed, earlier)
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
    finished_(placeOne(std::move(written), nullptr, nullptr));
}

std::vector<Status> ResultPlacer::flushBatch(const std::vector<WrittenFile>& batch) {
    try {
        std::vector<const PendingResult*> results;
        results.reserve(batch.size());
        for (const WrittenFile& written : batch) {
            results.push_back(&*written.result);
        }
        return flushTogether(results);
    } catch (const std::bad_alloc&) {  // nothing placed yet: each flushed as it is placed
        return {};
    }
}

void ResultPlacer::placeBatch(std::vector<WrittenFile>& batch, const std::vector<Status>& flushed) {
    // In the order they came. Their names reach the disk with the next
    // batch's syncfs, which commits the whole file system, or with the
    // folder's flush at the end of the run: a name lost to a power cut before
    // that leaves the earlier result whole, or none, and a hidden file that
    // the next run removes, never a result short of its data.
    for (std::size_t i = 0; i < batch.size(); ++i) {
        std::string earlier;
        finished_(placeOne(std::move(batch[i]), flushed.empty() ? nullptr : &flushed[i], &earlier));
        // Room for a waiting worker at each result placed, not at the end of
        // the batch: a batch of a hundred small results takes a few
        // milliseconds to name, as long as the next batch takes to flush.
        // The earlier result it replaced is removed by any thread free: on a
        // disk that discards freed blocks each removal waits about a
        // millisecond, which one thread would pay for the whole batch.
        bool queued = earlier.empty();
        {
            std::lock_guard lock(mutex_);
            --taken_;
            try {
                if (!queued) {
                    removals_.push_back(earlier);
                    queued = true;
                }
            } catch (const std::bad_alloc&) {  // removed here, then
            }
        }
        changed_.notify_all();
        if (!queued) {
            removeReplaced(earlier);
        }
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
        // One flush at a time: what comes during it is taken whole by the
        // next. Flushes side by side only wait for each other's pages (each
        // syncfs writes out the whole file system) and hold the folder's
        // blocks under write, which every new result and rename waits for.
        changed_.wait(lock, [this] {
            return (!queue_.empty() && !flushing_) || !removals_.empty() ||
                   (ending_ && queue_.empty());
        });
        --idle_;
        if (queue_.empty() || flushing_) {  // no batch to take: a removal, or the end
            if (removals_.empty()) {
                return;  // ending, nothing left
            }
            const std::string earlier = std::move(removals_.front());
            removals_.pop_front();
            lock.unlock();
            removeReplaced(earlier);
            lock.lock();
            continue;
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
        taken_ += batch.size();
        flushing_ = true;
        lock.unlock();
        const std::vector<Status> flushed = flushBatch(batch);
        lock.lock();
        flushing_ = false;
        changed_.notify_all();  // the next batch may flush while this one is placed
        lock.unlock();
        placeBatch(batch, flushed);
        lock.lock();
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
