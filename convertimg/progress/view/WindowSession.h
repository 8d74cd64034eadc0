#pragma once

#include "convertimg/batch/Progress.h"
#include "convertimg/core/StopRequest.h"
#include "convertimg/progress/core/BatchRun.h"
#include "convertimg/progress/view/ProgressWindow.h"
#include "convertimg/progress/view/WindowProgressSink.h"

namespace convertimg {

// One run shown in a ProgressWindow: the batch on a worker thread, the Qt event
// loop on this one, until the window is closed and the batch has returned.
// Needs a QApplication.
class WindowSession {
  public:
    // stop: the program's requestStop, which "Annuler" calls.
    WindowSession(ProgressSink& inner, StopRequester stop, ProgressWindow::Options options = {});

    ProgressWindow& window() { return window_; }
    WindowProgressSink& sink() { return sink_; }

    // The batch's exit status; non-zero when "Annuler" left files unconverted.
    int run(const BatchRun& batch);

  private:
    ProgressWindow window_;
    WindowProgressSink sink_;
};

// Starts Qt on platform (from windowPlatform()) and runs batch in a WindowSession.
int runInWindow(ProgressSink& inner, const BatchRun& batch, const std::string& platform,
                StopRequester stop);

}  // namespace convertimg
