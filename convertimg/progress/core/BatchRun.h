#pragma once

#include <functional>

#include "convertimg/batch/Progress.h"

namespace convertimg {

// One conversion run told through a sink; returns the converter's exit status.
using BatchRun = std::function<int(ProgressSink&)>;

}  // namespace convertimg
