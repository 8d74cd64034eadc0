#pragma once

#include "batch/CommandLine.h"
#include "batch/Progress.h"
#include "core/Codec.h"

namespace convertimg {

struct RunnerOptions {
    unsigned workers = 0;  // 0: one per core
    DecodeLimits limits;
};

// Converts every file the command line names, reporting each through sink
// (calls serialised). Returns the exit status: 0 when all were converted or
// kept, 1 when one failed or the run was stopped.
int runBatch(const CommandLine& line, ProgressSink& sink, const RunnerOptions& options = {});

}  // namespace convertimg
