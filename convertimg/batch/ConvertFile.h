#pragma once

#include "convertimg/batch/FormatRegistry.h"
#include "convertimg/batch/Progress.h"
#include "convertimg/batch/ReplacedFiles.h"
#include "convertimg/core/Codec.h"

#include <string>

namespace convertimg {

struct FileJob {
    std::string source;
    std::string result;
    const WriteFormat* format = nullptr;
    EncodeOptions encode;
    bool replace = false;
    DecodeLimits limits;
    ReplacedFiles* replaced = nullptr;  // lets go of the results replaced, off the worker
};

// Reads, decodes and writes one file; the result appears complete or not at all.
FileReport convertFile(const FileJob& job);

}  // namespace convertimg
