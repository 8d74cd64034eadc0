#pragma once

#include "core/Error.h"

#include <sys/types.h>

#include <string>

namespace convertimg {

// A result being written: a temporary file beside its final name, removed
// unless commit() has moved it into place.
class PendingResult {
  public:
    // Creates the temporary file (".name.ext.XXXXXX.tmp") with the given mode.
    static Result<PendingResult> create(const std::string& finalPath, mode_t mode);

    PendingResult(PendingResult&& other) noexcept;
    PendingResult& operator=(PendingResult&&) = delete;
    PendingResult(const PendingResult&) = delete;
    ~PendingResult();

    const std::string& temporaryPath() const { return temp_; }
    const std::string& finalPath() const { return final_; }

    // Moves the file into place. With replace an existing file is replaced;
    // without it an existing file is kept and the result is false.
    Result<bool> commit(bool replace);

  private:
    PendingResult(std::string temp, std::string final)
        : temp_(std::move(temp)), final_(std::move(final)) {}

    std::string temp_;
    std::string final_;
    bool placed_ = false;
};

// The mode new results get: 0666 less the process's umask (read once).
mode_t resultFileMode();

}  // namespace convertimg
