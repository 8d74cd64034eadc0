/*
 * Turns errors into report outcomes and rewords write errors to name the result.
 */
#include "convertimg/batch/FileJob.h"

namespace convertimg {

FileReport failedWith(FileReport report, const Error& error) {
    report.outcome = error.code == ErrorCode::Cancelled ? Outcome::Cancelled : Outcome::Failed;
    report.reason = message(error);
    return report;
}

Error aboutResult(const std::string& result, Error error) {
    if (error.code == ErrorCode::WriteFailed) {
        // Result "a.png" with detail "full" gives "a.png : full"; an empty detail gives just
        // "a.png".
        error.detail = error.detail.empty() ? result : result + " : " + error.detail;
    }
    return error;
}

}  // namespace convertimg
