#pragma once

#include "convertimg/batch/Progress.h"
#include "convertimg/progress/core/BatchRun.h"

namespace convertimg {

enum class ProgressDisplay { Terminal, Window, Plain };

// A terminal on standard error wins; else a window where a display is named
// (whether it answers is known only once the window's module is loaded); else
// plain lines.
constexpr ProgressDisplay chooseDisplay(bool stderrIsTerminal, bool displayNamed) {
    if (stderrIsTerminal) return ProgressDisplay::Terminal;
    return displayNamed ? ProgressDisplay::Window : ProgressDisplay::Plain;
}

// Runs batch with the display that fits how the program was started, every
// report also reaching plain (whose failure lines go to standard error in
// every mode). A window that cannot be shown gives the plain display. Returns
// the batch's exit status.
int runWithProgress(ProgressSink& plain, const BatchRun& batch);

}  // namespace convertimg
