#pragma once

#include "convertimg/core/Error.h"

#include <sys/types.h>

#include <string>

namespace convertimg {

// A result being written: a temporary file beside its final name, and the one
// owner of it. Encoders only write it and return their error; whatever ends
// the conversion (a failure, a stop, an exception, a second stop signal), the
// file is removed unless commit() has moved it into place.
//
// While it exists the file is locked (flock), so that another run cleaning up
// after a killed one can tell it from a file whose writer is gone.
class PendingResult {
  public:
    // Creates the temporary file (see TemporaryName.h) with the given mode.
    static Result<PendingResult> create(const std::string& finalPath, mode_t mode);

    PendingResult(PendingResult&& other) noexcept;
    PendingResult& operator=(PendingResult&&) = delete;
    PendingResult(const PendingResult&) = delete;
    ~PendingResult();

    const std::string& temporaryPath() const { return temp_; }
    const std::string& finalPath() const { return final_; }

    // Puts the file's data on the disk, then moves it into place. With replace
    // an existing file is exchanged with it in one step, then removed under
    // the temporary name; without it an existing file, even one that appeared
    // since the run looked, is kept and the result is false.
    Result<bool> commit(bool replace);

  private:
    PendingResult(std::string temp, std::string final, int fd, int slot)
        : temp_(std::move(temp)), final_(std::move(final)), fd_(fd), slot_(slot) {}
    Result<bool> replaceEarlier();
    bool placed();
    void release();

    std::string temp_;
    std::string final_;
    int fd_ = -1;    // holds the lock
    int slot_ = -1;  // in the signal handler's table
    bool placed_ = false;
};

// The mode new results get: 0666 less the process's umask (read once).
mode_t resultFileMode();

}  // namespace convertimg
