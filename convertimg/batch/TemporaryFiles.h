#pragma once

namespace convertimg {

// Every temporary file of ours that exists, in one table that a signal
// handler can walk: the handler of a second stop signal removes them all
// before the program ends, as nothing else would.

// Records path (a copy is kept); the slot to forget it by, or -1 when the
// table is full or the path too long (such a file is still removed on every
// ordinary exit, just not by the signal handler).
int rememberTemporaryFile(const char* path) noexcept;
void forgetTemporaryFile(int slot) noexcept;

// Unlinks every recorded file. Async-signal-safe.
void removeTemporaryFiles() noexcept;

}  // namespace convertimg
