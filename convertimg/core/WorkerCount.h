#pragma once

#include <string>
#include <vector>

namespace convertimg {

// The most workers CONVERTIMG_THREADS may ask for.
constexpr unsigned kMostWorkers = 1024;

// The workers of a run, and the line that says CONVERTIMG_THREADS was
// ignored (empty when it was not).
struct WorkerChoice {
    unsigned workers = 1;
    std::string ignored;
};

// CONVERTIMG_THREADS (`variable`, null when unset) decides when it is an
// integer from 1 to kMostWorkers; any other value but the empty one is
// ignored, as a bad CONVERTIMG_PROGRESS is. Otherwise the CPUs the process may
// run on (`affinityCpus`, its affinity mask), fewer where a control group's
// CPU quota (the cpu.max texts of its group and parents, "QUOTA PERIOD" or
// "max PERIOD") allows fewer CPUs' time: quota / period rounded up.
WorkerChoice workerCount(unsigned affinityCpus, const std::vector<std::string>& cpuMaxTexts,
                         const char* variable);

// workerCount() for this process: its affinity mask, its control groups'
// cpu.max and its environment.
WorkerChoice systemWorkerCount();

}  // namespace convertimg
