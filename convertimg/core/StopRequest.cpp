/*
 * Holds a stop flag and the number of the first signal that asked for the stop, for other code to
 * poll.
 */
#include "convertimg/core/StopRequest.h"

#include <atomic>

namespace convertimg {

namespace {
// Read and written from signal handlers: lock-free atomics only.
std::atomic<bool> gStop{false};
std::atomic<int> gSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
}  // namespace

bool requestStop(int signalNumber) noexcept {
    int none = 0;
    // Succeeds only while gSignal is 0, so a later signal leaves the first number in place but
    // still sets the flag.
    const bool first = signalNumber != 0 && gSignal.compare_exchange_strong(none, signalNumber);
    gStop.store(true);
    return first;
}

bool stopRequested() noexcept {
    return gStop.load(std::memory_order_relaxed);
}

int stopSignal() noexcept {
    return gSignal.load();
}

void withdrawStopRequest() noexcept {
    gStop.store(false);
    gSignal.store(0);
}

}  // namespace convertimg
