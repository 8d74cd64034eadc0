#include "convertimg/core/PagesAhead.h"

#include <sys/mman.h>

#include <algorithm>

namespace convertimg {

namespace {
constexpr std::uintptr_t kPageBytes = 4096;
// A call maps 512 pages, so that a cancelled mapping stops soon.
constexpr std::size_t kStepBytes = std::size_t{2} << 20;
// Smaller blocks take a few milliseconds to map on the decoder's own thread.
constexpr std::size_t kFromBytes = std::size_t{16} << 20;
}  // namespace

void PagesAhead::start(std::uint8_t* data, std::size_t bytes) {
    if (started_ || bytes < kFromBytes || !scheduler_.helpersIdle()) return;
    // madvise takes whole pages: those wholly inside the block.
    const std::uintptr_t first =
        (reinterpret_cast<std::uintptr_t>(data) + kPageBytes - 1) & ~(kPageBytes - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kPageBytes - 1);
    cancelled_ = false;
    // One worker, in the order decoders write: more workers at once were no
    // faster (the kernel's own locks), and slowed the decoder's own faults.
    task_ = [this, first, end](std::size_t) {
        for (std::uintptr_t at = first; at < end; at += kStepBytes) {
            if (cancelled_.load(std::memory_order_relaxed)) return;
            // Fails on a kernel older than 5.14, which leaves the faults to the decoder.
            ::madvise(reinterpret_cast<void*>(at), std::min<std::uintptr_t>(kStepBytes, end - at),
                      MADV_POPULATE_WRITE);
        }
    };
    started_ = scheduler_.start(1, task_);
}

void PagesAhead::finish() {
    if (!started_) return;
    cancelled_ = true;
    scheduler_.finish(started_);
}

}  // namespace convertimg
