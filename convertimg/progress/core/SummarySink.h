#pragma once

#include <cstdio>

#include "convertimg/batch/Progress.h"
#include "convertimg/progress/core/RunTally.h"

namespace convertimg {

// Passes every call on to inner and, at the end, prints the summary line
// (converted, skipped, failed, result folder) on out. No progress line.
class SummarySink : public ProgressSink {
  public:
    SummarySink(ProgressSink& inner, std::FILE* out) : inner_(inner), out_(out) {}

    void started(int totalFiles, const std::string& resultFolder) override;
    void fileStarted(const std::string& source) override;
    void fileFinished(const FileReport& report) override;
    void finished() override;
    bool cancelRequested() override { return inner_.cancelRequested(); }

    const RunTally& tally() const { return tally_; }

  private:
    ProgressSink& inner_;
    std::FILE* out_;
    RunTally tally_;
};

}  // namespace convertimg
