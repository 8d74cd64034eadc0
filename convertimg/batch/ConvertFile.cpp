#include "convertimg/batch/ConvertFile.h"

#include <cerrno>
#include <new>
#include <optional>

#include <sys/stat.h>

#include "convertimg/batch/DecodeFile.h"
#include "convertimg/batch/OpenedFile.h"
#include "convertimg/batch/PendingResult.h"
#include "convertimg/core/EarlyImage.h"
#include "convertimg/core/PieceScheduler.h"
#include "convertimg/core/StopRequest.h"

namespace convertimg {

namespace {

FileReport failed(FileReport report, const Error& error) {
    report.outcome = error.code == ErrorCode::Cancelled ? Outcome::Cancelled : Outcome::Failed;
    report.reason = message(error);
    return report;
}

// Write errors name the result, never the temporary file it is written under.
Error aboutResult(const std::string& result, Error error) {
    if (error.code == ErrorCode::WriteFailed) {
        error.detail = error.detail.empty() ? result : result + " : " + error.detail;
    }
    return error;
}

Status encodeInto(const FileJob& job, const Image& image, RunContext& context,
                  std::optional<PendingResult>& pending) {
    auto created = PendingResult::create(job.result, resultFileMode());
    if (!created) {
        return created.error();
    }
    pending.emplace(std::move(created.value()));
    if (auto written = job.format->encode(image, job.encode, pending->temporaryPath(), context);
        !written) {
        return aboutResult(job.result, written.error());
    }
    return Ok{};
}

// The encoder of an image its decoder gives early: handed to the run's free
// workers at once, so that one encodes the rows as they come. With none free
// the caller runs it once the decode is done, every row ready.
class EarlyEncoder {
  public:
    EarlyEncoder(const FileJob& job, const RunContext& context)
        : job_(job), encoding_(context.forOtherThread()), image_([this] {
              if (encoding_.pieces()) {
                  started_ = encoding_.pieces()->start(1, task_);
              }
          }) {}
    EarlyEncoder(const EarlyEncoder&) = delete;
    EarlyEncoder& operator=(const EarlyEncoder&) = delete;
    ~EarlyEncoder() { finish(false); }  // no task outlives its image

    EarlyImage& image() { return image_; }
    // Once the decode returned: the encoder done, or skipped after a failure.
    void finish(bool decodedWell) {
        if (finished_) {
            return;
        }
        finished_ = true;
        image_.end(decodedWell);
        if (started_) {
            encoding_.pieces()->finish(started_);
        }
    }
    Image* given() { return image_.given(); }

    std::optional<Status> encoded;  // when it ran
    std::optional<PendingResult> pending;

  private:
    void encode() {
        if (image_.failed()) {
            return;
        }
        try {  // nothing may escape a task
            encoded = encodeInto(job_, *image_.given(), encoding_, pending);
        } catch (const std::bad_alloc&) {
            encoded = fail(ErrorCode::OutOfMemory);
        }
    }

    const FileJob& job_;
    RunContext encoding_;  // never waits for memory on the thread it borrows
    const std::function<void(std::size_t)> task_ = [this](std::size_t) { encode(); };
    EarlyImage image_;
    PieceScheduler::Started started_;
    bool finished_ = false;
};

}  // namespace

WrittenFile writeResult(const FileJob& job, RunContext& context) {
    WrittenFile written{FileReport{job.source, job.result, Outcome::Failed, {}}, std::nullopt};
    FileReport& report = written.report;
    // Opened first: a source that is missing or unreadable fails even where
    // its result exists and would be kept.
    auto opened = OpenedFile::open(job.source);
    if (!opened) {
        return {failed(report, opened.error()), std::nullopt};
    }
    struct stat existing {};
    if (!job.replace && ::lstat(job.result.c_str(), &existing) == 0) {
        report.outcome = Outcome::Skipped;
        return written;
    }
    try {
        EarlyEncoder early(job, context);
        RunContext decoding = context.handingOffTo(early.image());
        Result<Image> decoded = decodeOpenedFile(*opened.value(), job.source, job.limits, decoding);
        opened.value().reset();  // closed before the encoding
        early.finish(decoded.ok());
        if (!decoded) {
            return {failed(report, decoded.error()), std::nullopt};
        }
        if (stopRequested()) {
            return {failed(report, stoppedError()), std::nullopt};
        }
        if (!early.encoded) {
            const Image* given = early.given();
            early.encoded =
                encodeInto(job, given ? *given : decoded.value(), context, early.pending);
        }
        if (!*early.encoded) {
            return {failed(report, early.encoded->error()), std::nullopt};
        }
        written.result.emplace(std::move(*early.pending));
        return written;
    } catch (const std::bad_alloc&) {
        return {failed(report, fail(ErrorCode::OutOfMemory)), std::nullopt};
    }
}

FileReport placeResult(WrittenFile written, bool replace) {
    Status flushed = Ok{};
    if (written.result) {
        flushed = written.result->flush();
    }
    return placeFlushed(std::move(written), replace, flushed);
}

FileReport placeFlushed(WrittenFile written, bool replace, const Status& flushed) {
    FileReport& report = written.report;
    if (!written.result) {
        return std::move(report);
    }
    if (!flushed) {
        return failed(report, aboutResult(report.result, flushed.error()));
    }
    auto placed = written.result->place(replace);
    if (!placed) {
        return failed(report, aboutResult(report.result, placed.error()));
    }
    report.outcome = placed.value() ? Outcome::Converted : Outcome::Skipped;
    return std::move(report);  // nothing that could fail once the result is placed
}

bool lackedSpace(const FileReport& report) {
    static const std::string noSpace = " : " + systemReason(ENOSPC);
    static const std::string noQuota = " : " + systemReason(EDQUOT);
    return report.outcome == Outcome::Failed &&
           (report.reason.ends_with(noSpace) || report.reason.ends_with(noQuota));
}

}  // namespace convertimg
