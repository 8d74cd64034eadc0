#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "convertimg/batch/FileJob.h"
#include "convertimg/batch/PendingResult.h"
#include "convertimg/core/EarlyImage.h"
#include "convertimg/core/PieceScheduler.h"
#include "convertimg/core/RunContext.h"

namespace convertimg {

// The encoder of an image its decoder gives early: handed to the run's free
// workers at once, so that one encodes the rows as they come, in a context
// that never waits for memory (core/RunContext.h). With none free the caller
// runs it once the decode is done, every row ready.
class EarlyEncoder {
  public:
    // `context`: the decoding worker's.
    EarlyEncoder(const FileJob& job, const RunContext& context);
    EarlyEncoder(const EarlyEncoder&) = delete;
    EarlyEncoder& operator=(const EarlyEncoder&) = delete;
    ~EarlyEncoder() { finish(false); }  // no task outlives its image

    // Where the decoder gives its image (RunContext::handingOffTo).
    EarlyImage& image() { return image_; }
    // Once the decode returned: the encoder done, or skipped after a failure.
    void finish(bool decodedWell);
    Image* given() { return image_.given(); }

    std::optional<Status> encoded;  // when it ran
    std::optional<PendingResult> pending;

  private:
    void encode();

    const FileJob& job_;
    RunContext encoding_;
    const std::function<void(std::size_t)> task_ = [this](std::size_t) { encode(); };
    EarlyImage image_;
    PieceScheduler::Started started_;
    bool finished_ = false;
};

}  // namespace convertimg
