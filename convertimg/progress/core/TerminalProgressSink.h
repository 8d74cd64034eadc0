#pragma once

#include <chrono>
#include <functional>

#include "convertimg/batch/Progress.h"
#include "convertimg/progress/core/RunTally.h"

namespace convertimg {

// Shows a run on a terminal: one line on fd, rewritten in place, then a summary
// line. Every call is passed on to inner first, so that its failure lines are
// printed as in any other mode; the progress line is cleared around them.
class TerminalProgressSink : public ProgressSink {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Options {
        int fd = 2;
        // Redraws closer together than this are dropped.
        std::chrono::milliseconds minInterval{100};
        Clock now = [] { return std::chrono::steady_clock::now(); };
    };

    TerminalProgressSink(ProgressSink& inner, Options options);

    void started(int totalFiles, const std::string& resultFolder) override;
    void fileStarted(const std::string& source) override;
    void fileFinished(const FileReport& report) override;
    void finished() override;
    bool cancelRequested() override { return inner_.cancelRequested(); }

    const RunTally& tally() const { return tally_; }

  private:
    void draw(bool force);
    void clearLine();
    void write(const std::string& text);
    int columns() const;

    ProgressSink& inner_;
    Options options_;
    RunTally tally_;
    std::chrono::steady_clock::time_point start_{};
    std::chrono::steady_clock::time_point lastDraw_{};
    bool lineShown_ = false;
};

}  // namespace convertimg
