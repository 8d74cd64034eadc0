#pragma once

#include "convertimg/core/Error.h"

namespace convertimg {

// A stop asked for the whole run, by a signal or by the person. The runner
// reads it between files; codecs read it between rows, strips, scans and
// pieces, so that a stop never waits for a large file to finish.

// Safe to call from a signal handler. signalNumber is 0 for a stop that no
// signal asked; the first signal's number is kept, and true says this call
// was that first signal (two may arrive at once on two threads).
bool requestStop(int signalNumber) noexcept;
// requestStop handed to code loaded at run time (the progress window's
// module), which links a copy of this file with a flag of its own.
using StopRequester = bool (*)(int signalNumber) noexcept;
bool stopRequested() noexcept;
// The signal of the first request, 0 when none asked.
int stopSignal() noexcept;
// stopSignal handed to code loaded at run time, as StopRequester.
using StopSignalReader = int (*)() noexcept;
// Forgets a request (tests that stop one run and start another).
void withdrawStopRequest() noexcept;

// What a codec returns once it has seen a stop request.
inline Error stoppedError() {
    return fail(ErrorCode::Cancelled);
}

}  // namespace convertimg
