#pragma once

#include "convertimg/batch/Progress.h"
#include "convertimg/progress/core/BatchRun.h"

namespace convertimg {

// Runs batch with the display that fits how the program was started
// (progress/core/ProgressChoice.h, CONVERTIMG_PROGRESS), every report also
// reaching plain (whose failure lines go to standard error in every mode). A
// window that cannot be shown gives what is shown without a display. Returns
// the batch's exit status.
int runWithProgress(ProgressSink& plain, const BatchRun& batch);

}  // namespace convertimg
