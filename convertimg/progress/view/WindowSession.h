#pragma once

#include "convertimg/batch/Progress.h"
#include "convertimg/core/StopRequest.h"
#include "convertimg/progress/core/BatchRun.h"
#include "convertimg/progress/view/ProgressWindow.h"
#include "convertimg/progress/view/WindowProgressSink.h"

namespace convertimg {

// One run shown in a ProgressWindow: the batch on a worker thread, the Qt event
// loop on this one, until the window is closed and the batch has returned. A
// stop signal closes the window whatever it shows, so that the program ends as
// soon as the files in progress are abandoned. Needs a QApplication.
class WindowSession {
  public:
    // stop: the program's requestStop, which "Annuler" calls; signalled: the
    // program's stopSignal.
    WindowSession(ProgressSink& inner, StopRequester stop, ProgressWindow::Options options = {},
                  StopSignalReader signalled = stopSignal);

    ProgressWindow& window() { return window_; }
    WindowProgressSink& sink() { return sink_; }

    // The batch's exit status; non-zero when "Annuler" left files unconverted.
    int run(const BatchRun& batch);

  private:
    ProgressWindow window_;
    WindowProgressSink sink_;
    StopSignalReader signalled_;
};

// Starts Qt on platform (from windowPlatform()) and runs batch in a WindowSession.
int runInWindow(ProgressSink& inner, const BatchRun& batch, const std::string& platform,
                StopRequester stop, StopSignalReader signalled);

}  // namespace convertimg
