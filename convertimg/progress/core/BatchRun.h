#pragma once

#include "convertimg/batch/Progress.h"

#include <functional>

namespace convertimg {

// One conversion run told through a sink; returns the converter's exit status.
using BatchRun = std::function<int(ProgressSink&)>;

}  // namespace convertimg
