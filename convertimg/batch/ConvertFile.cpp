#include "convertimg/batch/ConvertFile.h"

#include "convertimg/batch/DecodeFile.h"
#include "convertimg/batch/PendingResult.h"
#include "convertimg/core/StopRequest.h"

#include <sys/stat.h>

#include <new>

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

}  // namespace

FileReport convertFile(const FileJob& job) {
    FileReport report{job.source, job.result, Outcome::Failed, {}};
    struct stat existing {};
    if (!job.replace && ::lstat(job.result.c_str(), &existing) == 0) {
        report.outcome = Outcome::Skipped;
        return report;
    }
    try {
        Result<Image> image = decodeFileAt(job.source, job.limits);  // the file is closed
        if (!image) return failed(report, image.error());
        if (stopRequested()) return failed(report, stoppedError());

        auto pending = PendingResult::create(job.result, resultFileMode());
        if (!pending) return failed(report, pending.error());
        if (auto written =
                job.format->encode(image.value(), job.encode, pending.value().temporaryPath());
            !written)
            return failed(report, aboutResult(job.result, written.error()));
        auto placed = pending.value().commit(job.replace);
        if (!placed) return failed(report, aboutResult(job.result, placed.error()));
        report.outcome = placed.value() ? Outcome::Converted : Outcome::Skipped;
        return report;
    } catch (const std::bad_alloc&) {
        return failed(report, fail(ErrorCode::OutOfMemory));
    }
}

}  // namespace convertimg
