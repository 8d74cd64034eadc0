#pragma once

#include "convertimg/batch/Progress.h"
#include "convertimg/progress/core/BatchRun.h"

namespace convertimg {

enum class ProgressDisplay { Terminal, Window, Plain };

// A terminal on standard error wins; else a window where one can be shown;
// else plain lines.
constexpr ProgressDisplay chooseDisplay(bool stderrIsTerminal, bool windowCanOpen) {
    if (stderrIsTerminal) return ProgressDisplay::Terminal;
    return windowCanOpen ? ProgressDisplay::Window : ProgressDisplay::Plain;
}

// Runs batch with the display that fits how the program was started, every
// report also reaching plain (whose failure lines go to standard error in
// every mode). Returns the batch's exit status.
int runWithProgress(ProgressSink& plain, const BatchRun& batch);

}  // namespace convertimg
