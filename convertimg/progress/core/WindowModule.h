#pragma once

// What ConvertImg and its progress window's module agree on. The window (Qt,
// X11 and the rest) sits in a module that the program loads only when a window
// may be shown, so that a run on a terminal or from a script never loads it.

#include "convertimg/batch/Progress.h"
#include "convertimg/core/StopRequest.h"
#include "convertimg/progress/core/BatchRun.h"

namespace convertimg {

// Changed with any change of WindowModuleRun or of what it points to, so that a
// module left from another build is refused instead of misread.
inline constexpr int kWindowModuleVersion = 2;
inline constexpr char kWindowModuleEntry[] = "convertimg_progress_window_run";

struct WindowModuleRun {
    int version = kWindowModuleVersion;
    unsigned size = sizeof(WindowModuleRun);
    ProgressSink* inner = nullptr;  // hears every report too (failure lines, summary)
    const BatchRun* batch = nullptr;
    StopRequester stop = nullptr;          // the program's own requestStop
    StopSignalReader signalled = nullptr;  // the program's own stopSignal
    int status = 0;                        // the batch's exit status, once a window ran it
};

// What the entry answers.
enum WindowModuleAnswer : int {
    kWindowRan = 0,        // status holds the batch's exit status
    kWindowNoDisplay = 1,  // no display answers: nothing was run
    kWindowMismatch = 2,   // another build's module: nothing was run
};

extern "C" {
using WindowModuleEntry = int(WindowModuleRun* run);
}

}  // namespace convertimg
