/*
 * Prints failures to the given stream and passes on the process's stop request.
 */
#include "convertimg/batch/PlainSink.h"

#include <new>

#include "convertimg/core/PrintableName.h"
#include "convertimg/core/StopRequest.h"

namespace convertimg {

std::string failureLine(const FileReport& report) {
    return "Échec de la conversion de " + printableName(report.source) + " : " +
           printableName(report.reason);
}

void PlainSink::fileFinished(const FileReport& report) {
    if (report.outcome != Outcome::Failed) {
        return;
    }
    // Building the line allocates; when memory is out, the raw strings are printed without a new
    // one.
    try {
        std::fprintf(out_, "%s\n", failureLine(report).c_str());
    } catch (const std::bad_alloc&) {  // the line as it is, rather than none
        std::fprintf(out_, "Échec de la conversion de %s : %s\n", report.source.c_str(),
                     report.reason.c_str());
    }
    // Flushed per failure, so that each line shows at once even on a buffered stream.
    std::fflush(out_);
}

bool PlainSink::cancelRequested() {
    return stopRequested();
}

}  // namespace convertimg
