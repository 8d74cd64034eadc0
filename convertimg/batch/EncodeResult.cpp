/*
 * Creates the temporary file, then has the job's format encode into it by path, stopping at the
 * first error.
 */
#include "convertimg/batch/EncodeResult.h"

#include <utility>

namespace convertimg {

Status encodeResult(const FileJob& job, const Image& image, RunContext& context,
                    std::optional<PendingResult>& pending) {
    auto created = PendingResult::create(job.result, resultFileMode());
    if (!created) {
        return created.error();
    }
    // Stored before encoding, since the encoder writes to the path it owns.
    pending.emplace(std::move(created.value()));
    if (auto written = job.format->encode(image, job.encode, pending->temporaryPath(), context);
        !written) {
        return aboutResult(job.result, written.error());
    }
    return Ok{};
}

}  // namespace convertimg
