/*
 * Takes a written file from its flush to its final name and settles its report. A file without a
 * result keeps the report it came with.
 */
#include "convertimg/batch/PlaceResult.h"

#include <cerrno>
#include <string>
#include <utility>

namespace convertimg {

FileReport placeResult(WrittenFile written, bool replace) {
    Status flushed = Ok{};
    if (written.result) {
        flushed = written.result->flush();
    }
    return placeFlushed(std::move(written), replace, flushed);
}

FileReport placeFlushed(WrittenFile written, bool replace, const Status& flushed,
                        std::string* earlier) {
    FileReport& report = written.report;
    if (!written.result) {
        return std::move(report);
    }
    if (!flushed) {
        // Returning destroys the written file, whose unplaced result then removes its temporary
        // file.
        return failedWith(report, aboutResult(report.result, flushed.error()));
    }
    auto placed = written.result->place(replace, earlier);
    if (!placed) {
        return failedWith(report, aboutResult(report.result, placed.error()));
    }
    // False means an existing file was kept.
    report.outcome = placed.value() ? Outcome::Converted : Outcome::Skipped;
    return std::move(report);  // nothing that could fail once the result is placed
}

bool lackedSpace(const FileReport& report) {
    static const std::string noSpace = " : " + systemReason(ENOSPC);
    static const std::string noQuota = " : " + systemReason(EDQUOT);
    // Judged by the end of the reason text, so these suffixes must match how the reason is built,
    // with " : " before the system's words.
    return report.outcome == Outcome::Failed &&
           (report.reason.ends_with(noSpace) || report.reason.ends_with(noQuota));
}

}  // namespace convertimg
