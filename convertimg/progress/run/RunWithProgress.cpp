#include "convertimg/progress/run/RunWithProgress.h"

#include "convertimg/progress/core/SummarySink.h"
#include "convertimg/progress/core/TerminalProgressSink.h"

#ifdef CONVERTIMG_PROGRESS_WINDOW
#include "convertimg/progress/view/DisplayProbe.h"
#include "convertimg/progress/view/WindowSession.h"
#endif

#include <unistd.h>

#include <optional>
#include <string>

namespace convertimg {

int runWithProgress(ProgressSink& plain, const BatchRun& batch) {
    const bool terminal = ::isatty(2) == 1;
    std::optional<std::string> platform;
#ifdef CONVERTIMG_PROGRESS_WINDOW
    if (!terminal) platform = windowPlatform();
#endif
    switch (chooseDisplay(terminal, platform.has_value())) {
        case ProgressDisplay::Terminal: {
            TerminalProgressSink sink(plain, {});
            const int status = batch(sink);
            // A run stopped by a signal has not done what was asked.
            return status == 0 && sink.tally().stopped() ? 1 : status;
        }
        case ProgressDisplay::Window:
#ifdef CONVERTIMG_PROGRESS_WINDOW
        {
            SummarySink sink(plain, stderr);
            return runInWindow(sink, batch, *platform);
        }
#endif
        case ProgressDisplay::Plain:
            break;
    }
    SummarySink sink(plain, stderr);
    return batch(sink);
}

}  // namespace convertimg
