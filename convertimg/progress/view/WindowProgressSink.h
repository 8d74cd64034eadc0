#pragma once

#include <atomic>

#include "convertimg/batch/Progress.h"
#include "convertimg/core/StopRequest.h"

namespace convertimg {

class ProgressWindow;

// Hands a run's reports from the runner's threads to the window on the GUI
// thread (queued calls: the runner never waits for the window). Every call is
// passed on to inner first, so that the failure lines still go to standard error.
class WindowProgressSink : public ProgressSink {
  public:
    // stop is the program's requestStop (see StopRequester).
    WindowProgressSink(ProgressSink& inner, ProgressWindow& window, StopRequester stop);

    void started(int totalFiles, const std::string& resultFolder) override;
    void fileStarted(const std::string& source) override;
    void fileFinished(const FileReport& report) override;
    void finished() override;
    bool cancelRequested() override;

    // Any thread. The files in progress stop at their next row, as on a
    // stop signal (core/StopRequest.h), and no new one starts.
    void requestCancel() {
        stop_(0);  // first: whoever sees the cancel sees the stop
        cancel_.store(true);
    }

  private:
    template <typename F>
    void post(F&& call);

    ProgressSink& inner_;
    ProgressWindow* window_;  // outlives the run: WindowSession joins first
    StopRequester stop_;
    std::atomic<bool> cancel_{false};
};

}  // namespace convertimg
