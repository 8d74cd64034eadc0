#pragma once

#include <optional>
#include <string>

#include "convertimg/batch/FormatRegistry.h"
#include "convertimg/batch/PendingResult.h"
#include "convertimg/batch/Progress.h"
#include "convertimg/core/Codec.h"

namespace convertimg {

// One file to convert, with the user's settings for it.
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

// The report of a file that failed with `error` (or was stopped by it).
FileReport failedWith(FileReport report, const Error& error);
// Write errors name the result, never the temporary file it is written under.
Error aboutResult(const std::string& result, Error error);

}  // namespace convertimg
