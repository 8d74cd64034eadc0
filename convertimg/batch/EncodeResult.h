#pragma once

#include <optional>

#include "convertimg/batch/FileJob.h"
#include "convertimg/batch/PendingResult.h"
#include "convertimg/core/Codec.h"

namespace convertimg {

// Encodes `image` into a new temporary file beside the job's result, which
// `pending` holds from its creation on, so that a failed encoding leaves it
// to be removed.
Status encodeResult(const FileJob& job, const Image& image, RunContext& context,
                    std::optional<PendingResult>& pending);

}  // namespace convertimg
