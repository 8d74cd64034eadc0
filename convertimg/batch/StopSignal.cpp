#include "convertimg/batch/StopSignal.h"

#include "convertimg/batch/TemporaryFiles.h"
#include "convertimg/core/StopRequest.h"

#include <signal.h>

#include <atomic>

namespace convertimg {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Counted, not read from the stop request: two signals may arrive at once on
// two threads, and only one of them is the first.
std::atomic<int> gSignalsSeen{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onStopSignal(int signalNumber) {
    if (gSignalsSeen.fetch_add(1) == 0) {
        requestStop(signalNumber);
        return;
    }
    // The person insists: nothing will finish, so nothing is left half-written.
    removeTemporaryFiles();
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);  // delivered once this handler returns
}

}  // namespace

void stopOnSignals() {
    struct sigaction action {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    // One handler at a time, whichever thread takes which signal.
    for (const int s : kStopSignals) sigaddset(&action.sa_mask, s);
    for (const int s : kStopSignals) ::sigaction(s, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace convertimg
