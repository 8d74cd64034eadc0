// ConvertImg: parse the command line, run the batch with the right display,
// exit with its status (2 for a command line it does not understand).
#include "batch/BatchRunner.h"
#include "batch/CommandLine.h"
#include "batch/PlainSink.h"
#include "batch/StopSignal.h"
#include "progress/RunWithProgress.h"

#include <cstdio>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    using namespace convertimg;
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const auto line = parseCommandLine(arguments);
    if (!line) {
        std::fprintf(stderr, "ConvertImg : %s\n%s", message(line.error()).c_str(),
                     usageText().c_str());
        return 2;
    }
    stopOnSignals();
    PlainSink plain(stderr);
    return runWithProgress(plain, [&](ProgressSink& sink) { return runBatch(line.value(), sink); });
}
