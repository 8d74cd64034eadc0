/*
 * Turns Ctrl+C into a flag that a run can poll. The constructor clears the flag and installs the
 * handler, the handler sets it, requested() reads it, and the destructor restores the earlier
 * handler. The flag is shared by the whole process, so guards should not overlap.
 */
#include "progress/InterruptCancel.h"

#include <atomic>

namespace convertimg {

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used from a signal handler");

void onInterrupt(int signal) {
    // exchange sets the flag and returns its old value in one step, so only a repeated signal
    // enters the branch.
    if (interrupted.exchange(true)) {
        // Second Ctrl+C: the person wants out now.
        std::signal(signal, SIG_DFL);
        // SIGINT is blocked while its handler runs, so the raised signal takes effect, with the
        // default action, once the handler returns.
        std::raise(signal);
    }
}

}  // namespace

InterruptCancel::InterruptCancel() {
    interrupted.store(false);
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Lets system calls that can be restarted carry on after the signal instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previous_);
}

InterruptCancel::~InterruptCancel() {
    sigaction(SIGINT, &previous_, nullptr);
}

bool InterruptCancel::requested() {
    return interrupted.load();
}

}  // namespace convertimg
