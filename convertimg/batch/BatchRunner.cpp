#include "convertimg/batch/BatchRunner.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "convertimg/batch/ConvertFile.h"
#include "convertimg/batch/PendingResult.h"
#include "convertimg/batch/ResultFolder.h"
#include "convertimg/batch/ResultPlacer.h"
#include "convertimg/batch/ResultPlan.h"
#include "convertimg/batch/StaleTemporaries.h"
#include "convertimg/batch/StartThread.h"
#include "convertimg/batch/Wildcard.h"
#include "convertimg/batch/WorkOrder.h"
#include "convertimg/core/AdmissionGate.h"
#include "convertimg/core/AvailableMemory.h"
#include "convertimg/core/PieceScheduler.h"
#include "convertimg/core/PixelBuffer.h"
#include "convertimg/core/StopRequest.h"
#include "convertimg/core/UniqueFd.h"
#include "convertimg/core/WorkerCount.h"

namespace convertimg {

namespace {

// Serialises the sink and keeps what the exit status needs.
class Reporter {
  public:
    Reporter(ProgressSink& sink, std::vector<std::size_t> order)
        : sink_(sink), order_(std::move(order)) {}

    // The next file to convert, or -1 once the list is done or a stop was asked.
    std::ptrdiff_t take(const std::vector<PlannedFile>& plan) {
        std::lock_guard lock(mutex_);
        if (next_ >= order_.size()) {
            return -1;  // a stop after the last file stops nothing
        }
        if (stopped_ || sink_.cancelRequested() || stopRequested()) {
            stopped_ = true;
            return -1;
        }
        const std::size_t file = order_[next_++];
        try {
            sink_.fileStarted(plan[file].source);
        } catch (const std::bad_alloc&) {  // only the progress shown misses it
        }
        return static_cast<std::ptrdiff_t>(file);
    }
    // Never throws: a sink out of memory misses the report, the status keeps it.
    void finish(const FileReport& report) {
        std::lock_guard lock(mutex_);
        try {
            if (deferring_ && lackedSpace(report)) {
                deferred_.push_back(report);
                return;
            }
        } catch (const std::bad_alloc&) {  // told now, not tried again
        }
        if (report.outcome == Outcome::Failed) {
            anyFailed_ = true;
        }
        if (report.outcome == Outcome::Cancelled) {
            stopped_ = true;
        }
        try {
            sink_.fileFinished(report);
        } catch (const std::bad_alloc&) {
        }
    }
    // A file whose conversion met an allocation failure outside its own try.
    void outOfMemory(const PlannedFile& file) {
        try {
            finish(FileReport{file.source, file.result, Outcome::Failed,
                              message(fail(ErrorCode::OutOfMemory))});
        } catch (const std::bad_alloc&) {
            std::lock_guard lock(mutex_);
            anyFailed_ = true;
        }
    }
    // The files that failed for lack of space while others were written,
    // to be tried again one at a time; from now on such a failure is told.
    std::vector<FileReport> takeDeferred() {
        std::lock_guard lock(mutex_);
        deferring_ = false;
        return std::exchange(deferred_, {});
    }
    bool anyFailed() const { return anyFailed_; }
    // Some file was abandoned or never started: the summary says "Annulé".
    bool stopped() const { return stopped_; }

  private:
    ProgressSink& sink_;
    const std::vector<std::size_t> order_;
    std::mutex mutex_;
    std::size_t next_ = 0;
    bool stopped_ = false;
    bool anyFailed_ = false;
    bool deferring_ = true;
    std::vector<FileReport> deferred_;
};

// Each file that lacked space beside the others, alone now that they are
// placed and their earlier results' blocks freed: it fails only if it cannot
// fit in what is left. Its pieces run on this thread alone.
void retryAlone(Reporter& reporter, const CommandLine& line, const RunnerOptions& options) {
    for (const FileReport& failed : reporter.takeDeferred()) {
        if (stopRequested()) {
            reporter.finish(FileReport{failed.source, failed.result, Outcome::Cancelled, {}});
            continue;
        }
        try {
            reporter.finish(convertFile(FileJob{failed.source, failed.result, line.format,
                                                line.encode, line.replace, options.limits},
                                        RunContext::inlineOnly()));
        } catch (const std::bad_alloc&) {
            reporter.finish(FileReport{failed.source, failed.result, Outcome::Failed,
                                       message(fail(ErrorCode::OutOfMemory))});
        }
    }
}

// Once the run has ended every rename in the folder is on the disk too, so
// that what the summary counts survives a power cut.
void syncFolder(const std::string& folder) {
    const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) {
        ::fsync(dir.get());
    }
}

}  // namespace

int runBatch(const CommandLine& line, ProgressSink& sink, const RunnerOptions& options) {
    std::timespec runStart{};
    ::clock_gettime(CLOCK_REALTIME, &runStart);
    // One line for the whole run when it cannot start.
    const auto refuseRun = [&](const std::string& reason) {
        sink.started(0, line.resultFolder);
        sink.fileFinished(FileReport{line.source, {}, Outcome::Failed, reason});
        sink.finished();
        return 1;
    };
    auto sources = expandSource(line.source);
    if (!sources || sources.value().empty()) {
        return refuseRun(sources ? "aucun fichier ne correspond à ce motif"
                                 : message(sources.error()));
    }
    if (const Status folder = makeResultFolder(line.resultFolder); !folder) {
        return refuseRun(message(folder.error()));
    }
    const bool mayHoldResults = removeStaleTemporaries(line.resultFolder, runStart);
    const std::vector<PlannedFile> plan = planResults(
        sources.value(), line.resultFolder, line.format->extension, line.replace, mayHoldResults);
    resultFileMode();  // reads the umask before any thread could race on it

    sink.started(static_cast<int>(plan.size()), line.resultFolder);
    Reporter reporter(sink, largestFirst(plan));
    const unsigned workers = options.workers != 0 ? options.workers : systemWorkerCount().workers;
    limitThreadReserve();
    // The threads the budget reserves room for: the workers beside this one
    // and those that place the results.
    const auto threads = static_cast<unsigned>(workers - 1 + ResultPlacer::kThreads);
    // Every worker takes files while there are any and runs pieces of the
    // images in progress whenever it would wait: for memory, for its own
    // image's last pieces, or with no file left.
    PieceScheduler scheduler(options.memoryBudget != 0 ? options.memoryBudget
                                                       : imageMemoryBudget(threads));
    std::atomic<unsigned> converting = workers;
    ResultPlacer placer(line.replace,
                        [&reporter](const FileReport& report) { reporter.finish(report); });
    auto convertFiles = [&] {
        AdmissionGate gate(scheduler);
        RunContext context(&scheduler, &gate);
        for (std::ptrdiff_t i; (i = reporter.take(plan)) >= 0;) {
            const PlannedFile& file = plan[static_cast<std::size_t>(i)];
            try {
                if (!file.refusal.empty()) {
                    reporter.finish(
                        FileReport{file.source, file.result, Outcome::Failed, file.refusal});
                    continue;
                }
                WrittenFile written =
                    writeResult(FileJob{file.source, file.result, line.format, line.encode,
                                        line.replace, options.limits},
                                context);
                gate.fileDone();
                placer.place(std::move(written));
            } catch (const std::bad_alloc&) {  // its temporary file went with it
                gate.fileDone();
                reporter.outOfMemory(file);
            }
        }
    };
    auto help = [&] {
        if (--converting == 0) {
            scheduler.close();
        } else {
            scheduler.help();
        }
    };
    auto work = [&] {
        convertFiles();
        // Helping others needs no image of its own.
        PixelBuffer::releaseThreadSpare(&scheduler);
        help();
    };
    {
        // Workers that no file will be left for help from the start, and are
        // there before the first file is opened: its decoder shares its rows
        // only with workers already waiting (a 100-megapixel JPEG decoded
        // alone, 0.43 s instead of 0.14 s, when they were a moment late).
        const auto helpers =
            static_cast<unsigned>(workers - std::min<std::size_t>(workers, plan.size()));
        std::vector<std::jthread> pool;
        bool more = true;
        for (unsigned i = 0; i < helpers && (more = startThread(pool, help)); ++i) {
        }
        scheduler.awaitIdle(static_cast<int>(pool.size()));
        for (unsigned i = helpers + 1; i < workers && more && (more = startThread(pool, work));
             ++i) {
        }
        converting -= workers - 1 - static_cast<unsigned>(pool.size());  // those never started
        work();
    }
    placer.finish();
    retryAlone(reporter, line, options);
    syncFolder(line.resultFolder);
    sink.finished();
    if (reporter.stopped()) {
        return stopSignal() != 0 ? 128 + stopSignal() : 1;
    }
    return reporter.anyFailed() ? 1 : 0;
}

}  // namespace convertimg
