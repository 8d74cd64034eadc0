#pragma once

#include "batch/Progress.h"

#include <csignal>

namespace convertimg {

// While alive, a first Ctrl+C (SIGINT) asks the run to stop after the files in
// progress instead of killing the program halfway through a result; a second
// one ends the program at once. The previous handler comes back on destruction.
class InterruptCancel {
  public:
    InterruptCancel();
    ~InterruptCancel();
    InterruptCancel(const InterruptCancel&) = delete;
    InterruptCancel& operator=(const InterruptCancel&) = delete;

    static bool requested();

  private:
    struct sigaction previous_ {};
};

// Passes every call on to inner; cancelRequested() also answers a Ctrl+C.
class InterruptibleSink : public ProgressSink {
  public:
    explicit InterruptibleSink(ProgressSink& inner) : inner_(inner) {}
    void started(int totalFiles, const std::string& resultFolder) override {
        inner_.started(totalFiles, resultFolder);
    }
    void fileStarted(const std::string& source) override { inner_.fileStarted(source); }
    void fileFinished(const FileReport& report) override { inner_.fileFinished(report); }
    void finished() override { inner_.finished(); }
    bool cancelRequested() override {
        return InterruptCancel::requested() || inner_.cancelRequested();
    }

  private:
    ProgressSink& inner_;
};

}  // namespace convertimg
