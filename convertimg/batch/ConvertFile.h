#pragma once

#include <optional>
#include <string>

#include "convertimg/batch/FormatRegistry.h"
#include "convertimg/batch/PendingResult.h"
#include "convertimg/batch/Progress.h"
#include "convertimg/core/Codec.h"

namespace convertimg {

struct FileJob {
    std::string source;
    std::string result;
    const WriteFormat* format = nullptr;
    EncodeOptions encode;
    bool replace = false;
    DecodeLimits limits;
};

// A file read, decoded and written under a temporary name: its report, and
// its result when one was written whole, still to be placed.
struct WrittenFile {
    FileReport report;
    std::optional<PendingResult> result;
};
// `context`: the worker's, whose encoder may also run on another worker.
WrittenFile writeResult(const FileJob& job, RunContext& context);

// Puts a written result on the disk and gives it its name (see
// PendingResult::commit): the report of the whole conversion.
FileReport placeResult(WrittenFile written, bool replace);
// The same for a result whose flush is done, with what the flush gave (its
// failure fails the file, and its result goes).
FileReport placeFlushed(WrittenFile written, bool replace, const Status& flushed);

// True when the file failed because the disk (or the user's quota) was full:
// worth trying again once the files written beside it are done.
bool lackedSpace(const FileReport& report);

// Both at once; the result appears complete or not at all.
inline FileReport convertFile(const FileJob& job, RunContext& context) {
    return placeResult(writeResult(job, context), job.replace);
}

}  // namespace convertimg
