#pragma once

#include <string>

namespace convertimg {

enum class Outcome { Converted, Skipped, Failed, Cancelled };

struct FileReport {
    std::string source;  // host path of the file read
    std::string result;  // host path of the result (written or kept)
    Outcome outcome;
    std::string reason;  // French, for Failed
};

// Told how a folder's run goes. Calls may come from worker threads, one at a
// time (the runner serialises them).
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    virtual void started(int totalFiles, const std::string& resultFolder) = 0;
    virtual void fileStarted(const std::string& source) = 0;
    virtual void fileFinished(const FileReport& report) = 0;
    virtual void finished() = 0;
    // Polled between files: true stops the run after the files in progress.
    virtual bool cancelRequested() { return false; }
};

}  // namespace convertimg
