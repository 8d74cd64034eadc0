#pragma once

#include <string>

#include "convertimg/batch/FileJob.h"
#include "convertimg/batch/Progress.h"

namespace convertimg {

// Puts a written result on the disk and gives it its name (see
// PendingResult::commit): the report of the whole conversion.
FileReport placeResult(WrittenFile written, bool replace);
// The same for a result whose flush is done, with what the flush gave (its
// failure fails the file, and its result goes). With `earlier`, an earlier
// result replaced is left for the caller to remove (PendingResult::place).
FileReport placeFlushed(WrittenFile written, bool replace, const Status& flushed,
                        std::string* earlier = nullptr);

// True when the file failed because the disk (or the user's quota) was full:
// worth trying again once the files written beside it are done.
bool lackedSpace(const FileReport& report);

}  // namespace convertimg
