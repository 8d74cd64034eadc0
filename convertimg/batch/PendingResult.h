#pragma once

#include <string>

#include <sys/types.h>

#include "convertimg/core/Error.h"
#include "convertimg/core/UniqueFd.h"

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

    // Puts the data on the disk, its size with it; what the writer started
    // writing out as it went (WritebackStarter.h) is only waited for.
    Status flush() const;
    // Moves a flushed file into place. With replace an existing file is
    // exchanged with it in one step, then removed under the temporary name,
    // here or, when `earlier` is given, by the caller, who gets that name
    // there (removeReplaced); without replace an existing file, even one that
    // appeared since the run looked, is kept and the result is false.
    Result<bool> place(bool replace, std::string* earlier = nullptr);
    // Both: the file's data on the disk, then the file in place.
    Result<bool> commit(bool replace);
    // The open file, for a flush of several results at once, and when it
    // was opened: results opened earlier have lower numbers.
    int descriptor() const { return fd_.get(); }
    unsigned long openedAs() const { return opened_; }

  private:
    PendingResult(std::string temp, std::string final, UniqueFd fd, int slot);
    Result<bool> replaceEarlier(std::string* earlier);
    bool placed();
    void release();

    std::string temp_;
    std::string final_;
    UniqueFd fd_;    // holds the lock
    int slot_ = -1;  // in the signal handler's table
    bool placed_ = false;
    unsigned long opened_ = 0;
};

// Removes an earlier result that an exchange left under a temporary name. A
// failure is tried once more; what stays is removed by the next run into the
// folder, as it bears a temporary name, and the new result is in place.
void removeReplaced(const std::string& path);

// The mode new results get: 0666 less the process's umask (read once).
mode_t resultFileMode();

}  // namespace convertimg
