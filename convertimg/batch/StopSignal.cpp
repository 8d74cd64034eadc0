#include "convertimg/batch/StopSignal.h"

#include <signal.h>

#include "convertimg/batch/TemporaryFiles.h"
#include "convertimg/core/StopRequest.h"

namespace convertimg {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void onStopSignal(int signalNumber) {
    if (requestStop(signalNumber)) {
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
    for (const int s : kStopSignals) {
        sigaddset(&action.sa_mask, s);
    }
    for (const int s : kStopSignals) {
        ::sigaction(s, &action, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace convertimg
