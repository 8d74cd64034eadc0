#pragma once

#include <vector>

#include "convertimg/batch/PendingResult.h"
#include "convertimg/core/Error.h"

namespace convertimg {

// Puts the data and size of several written results on the disk with as few
// disk flushes as that takes, and says of each whether it is there: one
// failure fails only the results it may have touched.
std::vector<Status> flushTogether(const std::vector<const PendingResult*>& results);

}  // namespace convertimg
