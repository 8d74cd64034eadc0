// ConvertImg: parse the command line, run the batch with the right display,
// exit with its status (2 for a command line it does not understand). The
// usage and the version asked for go to standard output, with status 0.
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "convertimg/app/StandardDescriptors.h"
#include "convertimg/batch/BatchRunner.h"
#include "convertimg/batch/CommandLine.h"
#include "convertimg/batch/PlainSink.h"
#include "convertimg/batch/StopSignal.h"
#include "convertimg/core/WorkerCount.h"
#include "convertimg/progress/run/RunWithProgress.h"

namespace {

// The usage or the version asked for, on standard output; a write that fails
// (a full disk) is said on standard error.
int printInfo(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) {
        return 0;
    }
    std::fputs("ConvertImg : impossible d'écrire sur la sortie standard\n", stderr);
    return 1;
}

}  // namespace

// An allocation that fails outside the files' own conversions (the command
// line, the list of sources) is said in French too, never an abort.
int main(int argc, char** argv) try {
    using namespace convertimg;
    openClosedStandardDescriptors();
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    switch (infoRequest(arguments)) {
        case InfoRequest::Usage:
            return printInfo(usageText());
        case InfoRequest::Version:
            return printInfo("ConvertImg " CONVERTIMG_VERSION "\n");
        case InfoRequest::None:
            break;
    }
    const auto line = parseCommandLine(arguments);
    if (!line) {
        std::fprintf(stderr, "ConvertImg : %s\n%s", message(line.error()).c_str(),
                     usageText().c_str());
        return 2;
    }
    const WorkerChoice workers = systemWorkerCount();
    if (!workers.ignored.empty()) {
        std::fprintf(stderr, "ConvertImg : %s\n", workers.ignored.c_str());
    }
    stopOnSignals();
    PlainSink plain(stderr);
    return runWithProgress(plain, [&](ProgressSink& sink) {
        RunnerOptions options;
        options.workers = workers.workers;
        return runBatch(line.value(), sink, options);
    });
} catch (const std::bad_alloc&) {
    std::fputs("ConvertImg : mémoire insuffisante\n", stderr);
    return 1;
}
