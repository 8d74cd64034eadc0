/*
 * Takes one job from its source file to an encoded temporary, and leaves giving it its final name
 * to the caller. The decoder runs with a context that can hand its image to an EarlyEncoder; when
 * that has encoded nothing, the encoding is done here once the decoding ends. The returned
 * `result` is filled only when the encoding succeeded; otherwise the report alone says what
 * happened.
 */
#include "convertimg/batch/ConvertFile.h"

#include <new>
#include <optional>

#include <sys/stat.h>

#include "convertimg/batch/DecodeFile.h"
#include "convertimg/batch/EarlyEncoder.h"
#include "convertimg/batch/EncodeResult.h"
#include "convertimg/batch/OpenedFile.h"
#include "convertimg/core/StopRequest.h"

namespace convertimg {

WrittenFile writeResult(const FileJob& job, RunContext& context) {
    WrittenFile written{FileReport{job.source, job.result, Outcome::Failed, {}}, std::nullopt};
    FileReport& report = written.report;
    // Opened first: a source that is missing or unreadable fails even where
    // its result exists and would be kept.
    auto opened = OpenedFile::open(job.source);
    if (!opened) {
        return {failedWith(report, opened.error()), std::nullopt};
    }
    struct stat existing {};
    // lstat does not follow links, so even a dangling link under the result's name counts as
    // existing and is kept.
    if (!job.replace && ::lstat(job.result.c_str(), &existing) == 0) {
        report.outcome = Outcome::Skipped;
        return written;
    }
    try {
        EarlyEncoder early(job, context);
        RunContext decoding = context.handingOffTo(early.image());
        Result<Image> decoded = decodeOpenedFile(*opened.value(), job.source, job.limits, decoding);
        opened.value().reset();  // closed before the encoding
        // Called before any return below, so that the early encoder learns of a failed decoding
        // too.
        early.finish(decoded.ok());
        if (!decoded) {
            return {failedWith(report, decoded.error()), std::nullopt};
        }
        if (stopRequested()) {
            return {failedWith(report, stoppedError()), std::nullopt};
        }
        // Still empty when no early encoding took place; an image already handed over is then used
        // in place of the decoder's return value.
        if (!early.encoded) {
            const Image* given = early.given();
            early.encoded =
                encodeResult(job, given ? *given : decoded.value(), context, early.pending);
        }
        if (!*early.encoded) {
            return {failedWith(report, early.encoded->error()), std::nullopt};
        }
        written.result.emplace(std::move(*early.pending));
        return written;
    } catch (const std::bad_alloc&) {
        return {failedWith(report, fail(ErrorCode::OutOfMemory)), std::nullopt};
    }
}

}  // namespace convertimg
