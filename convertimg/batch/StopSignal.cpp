#include "batch/StopSignal.h"

#include <signal.h>

#include <atomic>

namespace convertimg {

namespace {
std::atomic<bool> gStop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onStopSignal(int) {
    gStop.store(true);
}
}  // namespace

void stopOnSignals() {
    struct sigaction action {};
    action.sa_handler = &onStopSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() {
    return gStop.load();
}

}  // namespace convertimg
