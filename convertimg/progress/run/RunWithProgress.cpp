/*
 * Picks the display from the process's environment and runs the batch once through the sink that
 * goes with it.
 */
#include "convertimg/progress/run/RunWithProgress.h"

#include "convertimg/progress/core/SummarySink.h"
#include "convertimg/progress/core/TerminalProgressSink.h"

#ifdef CONVERTIMG_WINDOW_MODULE
#include "convertimg/progress/run/WindowModuleLoader.h"
#endif

#include <unistd.h>

#include <cstdlib>

namespace convertimg {

namespace {

// A variable that is set but empty counts as not named.
bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

}  // namespace

int runWithProgress(ProgressSink& plain, const BatchRun& batch) {
    const bool terminal = ::isatty(2) == 1;
    const bool display = named("DISPLAY") || named("WAYLAND_DISPLAY");
    SummarySink summary(plain, stderr);
    switch (chooseDisplay(terminal, display)) {
        case ProgressDisplay::Terminal: {
            // Wraps plain and not summary, since this sink prints a summary line itself.
            TerminalProgressSink sink(plain, {});
            const int status = batch(sink);
            // A run stopped by a signal has not done what was asked.
            return status == 0 && sink.tally().stopped() ? 1 : status;
        }
        case ProgressDisplay::Window:
#ifdef CONVERTIMG_WINDOW_MODULE
            // Passing summary as the inner sink keeps the summary line on standard error when a
            // window runs the batch.
            if (const auto status = runInWindowModule(windowModulePath(CONVERTIMG_WINDOW_MODULE),
                                                      summary, batch, stderr)) {
                return *status;
            }
#endif
            break;
        case ProgressDisplay::Plain:
            break;
    }
    // Also reached when the module gave no status, which means it did not run the batch.
    return batch(summary);
}

}  // namespace convertimg
