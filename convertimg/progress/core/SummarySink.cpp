/*
 * Passes each call to the inner sink before counting it, so that finished() can print the totals
 * below whatever the inner sink wrote.
 */
#include "convertimg/progress/core/SummarySink.h"

#include <iostream>

#include "convertimg/progress/core/ProgressText.h"

namespace convertimg {

void SummarySink::started(int totalFiles, const std::string& resultFolder) {
    inner_.started(totalFiles, resultFolder);
    tally_.start(totalFiles, resultFolder);
}

void SummarySink::fileStarted(const std::string& source) {
    inner_.fileStarted(source);
    tally_.fileStarted(source);
}

void SummarySink::fileFinished(const FileReport& report) {
    inner_.fileFinished(report);
    tally_.fileFinished(report);
}

void SummarySink::finished() {
    inner_.finished();
    tally_.finish();
    std::cerr.flush();  // the inner sink's lines come first
    std::fprintf(out_, "%s\n", formatSummary(tally_).c_str());
    // Pushes the line out of stdio's buffer, so it is visible once finished() returns.
    std::fflush(out_);
}

}  // namespace convertimg
