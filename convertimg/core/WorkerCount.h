#pragma once

#include "convertimg/core/Error.h"

#include <string>
#include <vector>

namespace convertimg {

// The most workers CONVERTIMG_THREADS may ask for.
constexpr unsigned kMostWorkers = 1024;

// The workers of a run. CONVERTIMG_THREADS (`variable`, null when unset or
// empty) decides when given: an integer from 1 to kMostWorkers, anything else
// an error. Otherwise the CPUs the process may run on (`affinityCpus`, its
// affinity mask), fewer where a control group's CPU quota (the cpu.max texts
// of its group and parents, "QUOTA PERIOD" or "max PERIOD") allows fewer
// CPUs' time: quota / period rounded up.
Result<unsigned> workerCount(unsigned affinityCpus, const std::vector<std::string>& cpuMaxTexts,
                             const char* variable);

// workerCount() for this process: its affinity mask, its control groups'
// cpu.max and its environment.
Result<unsigned> systemWorkerCount();

}  // namespace convertimg
