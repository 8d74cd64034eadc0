#pragma once

#include <cstddef>

#include "convertimg/core/PagesAhead.h"
#include "convertimg/core/PieceScheduler.h"
#include "convertimg/core/PixelBuffer.h"
#include "convertimg/core/RunContext.h"

namespace convertimg {

// The gate of a worker's context (core/RunContext.h): holds its next image at
// its first large block until the scheduler's memory budget admits it; the
// image's blocks count against the budget until the file is done. The block
// is asked for once the header is checked and the size known, before any
// pixel is read.
class AdmissionGate final : public RunContext::PixelGate {
  public:
    explicit AdmissionGate(PieceScheduler& scheduler) : scheduler_(scheduler), pages_(scheduler) {}
    AdmissionGate(const AdmissionGate&) = delete;
    AdmissionGate& operator=(const AdmissionGate&) = delete;
    ~AdmissionGate() = default;

    // The file in hand is done and its blocks are freed.
    void fileDone() {
        pages_.finish();
        admission_.release();
    }

    void beforeLargeBlock(std::size_t bytes) override {
        if (admission_) {
            admission_.add(bytes);
            return;
        }
        // A worker that waits for memory holds no spare block meanwhile: the
        // spares of the waiting workers, a photo's worth each, would take the
        // room the budget leaves the admitted images.
        admission_ = scheduler_.admit(bytes, [] { PixelBuffer::releaseThreadSpare(); });
    }
    void freshLargeBlock(std::uint8_t* data, std::size_t bytes) override {
        pages_.start(data, bytes);
    }

  private:
    PieceScheduler& scheduler_;
    PagesAhead pages_;
    PieceScheduler::Admission admission_;
};

}  // namespace convertimg
