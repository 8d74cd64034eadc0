#include "convertimg/core/PagesAhead.h"

#include <algorithm>

#include <sys/mman.h>

#include "convertimg/core/WholePages.h"

namespace convertimg {

namespace {
// A call maps 512 pages, so that a cancelled mapping stops soon.
constexpr std::size_t kStepBytes = std::size_t{2} << 20;
// Smaller blocks take a few milliseconds to map on the decoder's own thread.
constexpr std::size_t kFromBytes = std::size_t{16} << 20;
}  // namespace

void PagesAhead::start(std::uint8_t* data, std::size_t bytes) {
    if (started_ || bytes < kFromBytes || !scheduler_.helpersIdle()) {
        return;
    }
    const WholePages pages = wholePagesOf(data, bytes);
    cancelled_ = false;
    // One worker, in the order decoders write: more workers at once were no
    // faster (the kernel's own locks), and slowed the decoder's own faults.
    task_ = [this, pages](std::size_t) {
        for (std::uint8_t* at = pages.first; at < pages.end;) {
            if (cancelled_.load(std::memory_order_relaxed)) {
                return;
            }
            const std::size_t step = std::min(kStepBytes, static_cast<std::size_t>(pages.end - at));
            // Fails on a kernel older than 5.14, which leaves the faults to the decoder.
            ::madvise(at, step, MADV_POPULATE_WRITE);
            at += step;
        }
    };
    started_ = scheduler_.start(1, task_);
}

void PagesAhead::finish() {
    if (!started_) {
        return;
    }
    cancelled_ = true;
    scheduler_.finish(started_);
}

}  // namespace convertimg
