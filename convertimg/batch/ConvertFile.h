#pragma once

#include "convertimg/batch/FileJob.h"
#include "convertimg/batch/PlaceResult.h"
#include "convertimg/core/RunContext.h"

namespace convertimg {

// Opens the job's source, decodes it and encodes it under a temporary name,
// the encoder beside the decoder when the decoder gives its image early.
// `context`: the worker's, whose encoder may also run on another worker.
WrittenFile writeResult(const FileJob& job, RunContext& context);

// Both at once; the result appears complete or not at all.
inline FileReport convertFile(const FileJob& job, RunContext& context) {
    return placeResult(writeResult(job, context), job.replace);
}

}  // namespace convertimg
