#include "convertimg/progress/run/RunWithProgress.h"

#include "convertimg/core/PrintableName.h"
#include "convertimg/core/StopRequest.h"
#include "convertimg/core/UniqueFd.h"
#include "convertimg/progress/core/ProgressChoice.h"
#include "convertimg/progress/core/SummarySink.h"
#include "convertimg/progress/core/TerminalProgressSink.h"

#ifdef CONVERTIMG_WINDOW_MODULE
#include "convertimg/progress/run/WindowModuleLoader.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace convertimg {

namespace {

// A variable that is set but empty counts as not named.
bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Only a process with a controlling terminal can open /dev/tty; O_NOCTTY so
// that this never gives it one, O_NONBLOCK so that a serial line never holds it.
bool hasControllingTerminal() {
    return UniqueFd(::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)).valid();
}

// Whether the display answers is known only once the window's module is
// loaded: a display named stands for it until then.
ProgressSurroundings lookAround() {
    const bool stderrIsTerminal = ::isatty(2) == 1;
    return {
        .terminalNear =
            stderrIsTerminal || ::isatty(0) == 1 || ::isatty(1) == 1 || hasControllingTerminal(),
        .stderrIsTerminal = stderrIsTerminal,
        .displayAnswers = named("DISPLAY") || named("WAYLAND_DISPLAY"),
    };
}

std::optional<ProgressDisplay> askedInEnvironment() {
    const char* value = std::getenv("CONVERTIMG_PROGRESS");
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    const auto asked = askedProgress(value);
    if (!asked) {
        std::fprintf(stderr,
                     "ConvertImg : CONVERTIMG_PROGRESS=%s ignoré (window, terminal ou none)\n",
                     printableName(value).c_str());
    }
    return asked;
}

// The batch under the display that fits, its exit status.
int showRun(ProgressSink& plain, const BatchRun& batch) {
    ProgressSurroundings around = lookAround();
    const auto asked = askedInEnvironment();
    ProgressDisplay display = chooseProgress(around, asked);
    bool noDisplay = display != ProgressDisplay::Window;
    if (display == ProgressDisplay::Window) {
#ifdef CONVERTIMG_WINDOW_MODULE
        SummarySink summary(plain, stderr);
        const auto shown =
            runInWindowModule(windowModulePath(CONVERTIMG_WINDOW_MODULE), summary, batch, stderr);
        if (shown.status) {
            return *shown.status;
        }
        noDisplay = shown.noDisplay;
#endif
        around.displayAnswers = false;
        display = chooseProgress(around, asked);
    }
    if (asked == ProgressDisplay::Window && noDisplay) {
        std::fputs("ConvertImg : pas de fenêtre de progression, aucun affichage ne répond\n",
                   stderr);
    }
    if (display == ProgressDisplay::Terminal) {
        TerminalProgressSink sink(plain, {});
        const int status = batch(sink);
        // A run stopped by a signal has not done what was asked.
        return status == 0 && sink.tally().stopped() ? 1 : status;
    }
    SummarySink summary(plain, stderr);
    return batch(summary);
}

}  // namespace

int runWithProgress(ProgressSink& plain, const BatchRun& batch) {
    const int status = showRun(plain, batch);
    // A signal that came once the files were done (a window left open) ends
    // the program as it would have during the run.
    return stopSignal() != 0 ? 128 + stopSignal() : status;
}

}  // namespace convertimg
