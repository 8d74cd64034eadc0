/*
 * Runs one encoding alongside the decoding that feeds it: the callback given to the image starts
 * the task when there is a scheduler, and finish() ends the image before it finishes the task.
 */
#include "convertimg/batch/EarlyEncoder.h"

#include <new>

#include "convertimg/batch/EncodeResult.h"

namespace convertimg {

EarlyEncoder::EarlyEncoder(const FileJob& job, const RunContext& context)
    : job_(job), encoding_(context.forOtherThread()), image_([this] {
          if (encoding_.pieces()) {
              started_ = encoding_.pieces()->start(1, task_);
          }
      }) {}

void EarlyEncoder::finish(bool decodedWell) {
    // The destructor calls this too, so only the first verdict counts.
    if (finished_) {
        return;
    }
    finished_ = true;
    image_.end(decodedWell);
    if (started_) {
        encoding_.pieces()->finish(started_);
    }
}

void EarlyEncoder::encode() {
    if (image_.failed()) {
        return;
    }
    try {  // nothing may escape a task
        encoded = encodeResult(job_, *image_.given(), encoding_, pending);
    } catch (const std::bad_alloc&) {
        encoded = fail(ErrorCode::OutOfMemory);
    }
}

}  // namespace convertimg
