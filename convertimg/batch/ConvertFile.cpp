#include "convertimg/batch/ConvertFile.h"

#include "convertimg/batch/DecodeFile.h"
#include "convertimg/batch/PendingResult.h"
#include "convertimg/core/EarlyImage.h"
#include "convertimg/core/PieceScheduler.h"
#include "convertimg/core/PixelBuffer.h"
#include "convertimg/core/StopRequest.h"

#include <sys/stat.h>

#include <new>
#include <optional>

namespace convertimg {

namespace {

FileReport failed(FileReport report, const Error& error) {
    report.outcome = error.code == ErrorCode::Cancelled ? Outcome::Cancelled : Outcome::Failed;
    report.reason = message(error);
    return report;
}

// Write errors name the result, never the temporary file it is written under.
Error aboutResult(const std::string& result, Error error) {
    if (error.code == ErrorCode::WriteFailed)
        error.detail = error.detail.empty() ? result : result + " : " + error.detail;
    return error;
}

Status encodeInto(const FileJob& job, const Image& image, std::optional<PendingResult>& pending) {
    auto created = PendingResult::create(job.result, resultFileMode());
    if (!created) return created.error();
    pending.emplace(std::move(created.value()));
    if (auto written = job.format->encode(image, job.encode, pending->temporaryPath()); !written)
        return aboutResult(job.result, written.error());
    return Ok{};
}

// An encoder run on another worker's thread takes its blocks outside that
// worker's admission: waiting there for memory could wait for this image.
class NoGate {
  public:
    NoGate() : previous_(PixelBuffer::setThreadGate(nullptr)) {}
    NoGate(const NoGate&) = delete;
    NoGate& operator=(const NoGate&) = delete;
    ~NoGate() { PixelBuffer::setThreadGate(previous_); }

  private:
    PixelBuffer::Gate* previous_;
};

// The decode, and an encoder started on the rows as they come where the
// decoder gives its image early and a worker is free: the two are tasks of
// the run's scheduler, so that with no worker free the caller does both in
// turn. The encoder's temporary file is in `pending`.
struct Overlapped {
    Result<Image> decoded = stoppedError();  // unless the decode ran
    std::optional<Status> encoded;           // when the early encoder ran
    std::optional<PendingResult> pending;
    EarlyImage early;

    void run(const FileJob& job) {
        DecodeLimits limits = job.limits;
        limits.early = &early;
        const auto task = [&](std::size_t i) {  // nothing may escape a task
            if (i == 0) {
                early.startDecoding();
                try {
                    decoded = decodeFileAt(job.source, limits);
                } catch (const std::bad_alloc&) {
                    decoded = fail(ErrorCode::OutOfMemory);
                }
                early.end();
            } else if (const Image* image = early.take()) {
                const NoGate ungated;
                try {
                    encoded = encodeInto(job, *image, pending);
                } catch (const std::bad_alloc&) {
                    encoded = fail(ErrorCode::OutOfMemory);
                }
            }
        };
        if (job.limits.pieces) {
            job.limits.pieces->run(2, task);
        } else {
            task(0);
            task(1);
        }
    }
};

}  // namespace

FileReport convertFile(const FileJob& job) {
    FileReport report{job.source, job.result, Outcome::Failed, {}};
    struct stat existing {};
    if (!job.replace && ::lstat(job.result.c_str(), &existing) == 0) {
        report.outcome = Outcome::Skipped;
        return report;
    }
    try {
        Overlapped work;  // the file is closed once run() returns
        work.run(job);
        if (!work.decoded) return failed(report, work.decoded.error());
        if (stopRequested()) return failed(report, stoppedError());
        if (!work.encoded) {
            const Image* given = work.early.given();
            work.encoded = encodeInto(job, given ? *given : work.decoded.value(), work.pending);
        }
        if (!*work.encoded) return failed(report, work.encoded->error());
        auto placed = work.pending->commit(job.replace);
        if (!placed) return failed(report, aboutResult(job.result, placed.error()));
        report.outcome = placed.value() ? Outcome::Converted : Outcome::Skipped;
        return report;
    } catch (const std::bad_alloc&) {
        return failed(report, fail(ErrorCode::OutOfMemory));
    }
}

}  // namespace convertimg
