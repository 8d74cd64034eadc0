#pragma once

#include <cstddef>
#include <vector>

#include "convertimg/batch/ResultPlan.h"

namespace convertimg {

// The order in which the pool takes the planned files: largest source first,
// so that the last files to start are the quick ones and no worker is left
// with a large file while the others idle. Equal sizes keep the plan's order;
// a file that could not be measured when planned counts as empty.
std::vector<std::size_t> largestFirst(const std::vector<PlannedFile>& plan);

}  // namespace convertimg
