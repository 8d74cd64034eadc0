#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "convertimg/batch/Progress.h"
#include "convertimg/progress/core/BatchRun.h"

namespace convertimg {

// The module's path: fromBin (the path from the program's folder to the
// module, as installed and as built) taken from the folder of the running
// program, the one /proc/self/exe names; empty when that cannot be read.
std::string windowModulePath(std::string_view fromBin);

struct WindowModuleOutcome {
    std::optional<int> status;  // the batch's, once it ran under the window
    bool noDisplay = false;     // the module found no display that answers
};

// Loads the module at path and runs batch under its window, the reports also
// reaching inner. No status when no window ran: the module is missing (a build
// or package without windows), no display answers, or the module is there but
// cannot be used, which is said in one French line on err. The caller then
// runs the batch as it would have without a display.
WindowModuleOutcome runInWindowModule(const std::string& path, ProgressSink& inner,
                                      const BatchRun& batch, std::FILE* err);

}  // namespace convertimg
