#pragma once

namespace convertimg {

// Every temporary file of ours that exists, in one table that a signal
// handler can walk: the handler of a second stop signal removes them all
// before the program ends, as nothing else would.

// Creates path (new, read-write, mode 0600) and records it, as one step that
// the handler never falls inside of: it waits for the creations under way and
// refuses new ones from its start, so a file made by another thread while it
// walks the table cannot outlive the program. The descriptor, or -1 with
// errno set; slot is what to forget the file by, -1 when the table is full or
// the path too long (such a file is still removed on every ordinary exit,
// just not by the handler).
int createTemporaryFile(const char* path, int& slot) noexcept;
void forgetTemporaryFile(int slot) noexcept;

// Unlinks every recorded file; no temporary file is created after it.
// Async-signal-safe.
void removeTemporaryFiles() noexcept;

}  // namespace convertimg
