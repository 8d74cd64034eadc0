#pragma once

#include "batch/FormatRegistry.h"
#include "batch/Progress.h"
#include "core/Codec.h"

#include <string>

namespace convertimg {

struct FileJob {
    std::string source;
    std::string result;
    const WriteFormat* format = nullptr;
    EncodeOptions encode;
    bool replace = false;
    DecodeLimits limits;
};

// Reads, decodes and writes one file; the result appears complete or not at all.
FileReport convertFile(const FileJob& job);

}  // namespace convertimg
