#pragma once

#include <cstdint>

#include "convertimg/batch/CommandLine.h"
#include "convertimg/batch/Progress.h"
#include "convertimg/core/Codec.h"

namespace convertimg {

struct RunnerOptions {
    unsigned workers = 0;  // 0: as systemWorkerCount() says
    // Bytes of decoded images open at once; 0: imageMemoryBudget().
    std::uint64_t memoryBudget = 0;
    DecodeLimits limits;
};

// Converts every file the command line names, reporting each through sink
// (calls serialised). Returns the exit status: 0 when all were converted or
// kept, 1 when one failed; a run stopped before its end gives 128 + the signal
// that stopped it, as a shell reports a program that signal ended (1 for a
// stop no signal asked).
int runBatch(const CommandLine& line, ProgressSink& sink, const RunnerOptions& options = {});

}  // namespace convertimg
