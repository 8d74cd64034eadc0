#pragma once

#include <string>
#include <vector>

#include "convertimg/batch/Progress.h"

namespace convertimg {

// What a person is shown of a run so far: counts, the file in hand, the failures.
struct RunTally {
    struct Failure {
        std::string source;
        std::string reason;
    };

    int total = 0;
    int converted = 0;
    int skipped = 0;
    int failed = 0;
    int cancelled = 0;
    std::string resultFolder;
    std::string current;  // the file last started, empty before the first
    std::vector<Failure> failures;
    bool ended = false;

    void start(int totalFiles, const std::string& folder);
    void fileStarted(const std::string& source);
    void fileFinished(const FileReport& report);
    void finish() { ended = true; }

    // Files whose outcome is known (cancelled ones included).
    int done() const { return converted + skipped + failed + cancelled; }
    // Files never reached: the run stopped before them.
    int notReached() const { return total > done() ? total - done() : 0; }
    // Some files were never converted because the run was stopped.
    bool stopped() const { return cancelled > 0 || notReached() > 0; }
    // True when the run ended with every file converted or kept.
    bool allGood() const { return ended && failed == 0 && !stopped(); }
};

}  // namespace convertimg
