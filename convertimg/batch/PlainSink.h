#pragma once

#include <cstdio>

#include "convertimg/batch/Progress.h"

namespace convertimg {

// One French line per failure on out (standard error), nothing else. Also asks
// the run to stop once a stop was requested (see core/StopRequest.h).
class PlainSink : public ProgressSink {
  public:
    explicit PlainSink(std::FILE* out) : out_(out) {}

    void started(int, const std::string&) override {}
    void fileStarted(const std::string&) override {}
    void fileFinished(const FileReport& report) override;
    void finished() override {}
    bool cancelRequested() override;

  private:
    std::FILE* out_;
};

// The failure line: "Échec de la conversion de <source> : <reason>", both
// shown through printableName().
std::string failureLine(const FileReport& report);

}  // namespace convertimg
