#pragma once

#include <string>
#include <vector>

#include <unistd.h>

#include "convertimg/batch/Progress.h"

namespace convertimg::test {

// Stands where the runner's plain sink stands: writes one line per failure on
// fd, and remembers what it was told.
class RecordingSink : public ProgressSink {
  public:
    explicit RecordingSink(int fd = -1) : fd_(fd) {}

    void started(int totalFiles, const std::string& resultFolder) override {
        calls.push_back("started " + std::to_string(totalFiles) + " " + resultFolder);
    }
    void fileStarted(const std::string& source) override { calls.push_back("file " + source); }
    void fileFinished(const FileReport& report) override {
        calls.push_back("done " + report.source);
        if (report.outcome == Outcome::Failed && fd_ >= 0) {
            const std::string line = report.source + " : " + report.reason + "\n";
            [[maybe_unused]] const auto n = ::write(fd_, line.data(), line.size());
        }
    }
    void finished() override { calls.push_back("finished"); }
    bool cancelRequested() override { return cancel; }

    std::vector<std::string> calls;
    bool cancel = false;

  private:
    int fd_;
};

}  // namespace convertimg::test
