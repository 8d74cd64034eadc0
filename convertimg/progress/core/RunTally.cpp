/*
 * Counts a run's outcomes. start() wipes the tally for a new run, then each finished file raises
 * one counter, and the header's done() and notReached() are worked out from those counters and
 * total.
 */
#include "convertimg/progress/core/RunTally.h"

namespace convertimg {

void RunTally::start(int totalFiles, const std::string& folder) {
    *this = RunTally{};
    // A negative count is stored as 0, so total never starts below done().
    total = totalFiles > 0 ? totalFiles : 0;
    resultFolder = folder;
}

void RunTally::fileStarted(const std::string& source) {
    current = source;
}

void RunTally::fileFinished(const FileReport& report) {
    switch (report.outcome) {
        case Outcome::Converted:
            ++converted;
            break;
        case Outcome::Skipped:
            ++skipped;
            break;
        case Outcome::Failed:
            ++failed;
            failures.push_back({report.source, report.reason});
            break;
        case Outcome::Cancelled:
            ++cancelled;
            break;
    }
    // A runner that reports more files than it announced still shows sane counts.
    if (done() > total) {
        total = done();
    }
}

}  // namespace convertimg
