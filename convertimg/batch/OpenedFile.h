#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "convertimg/core/Error.h"
#include "convertimg/core/InputFile.h"
#include "convertimg/core/UniqueFd.h"

namespace convertimg {

// A regular file opened for reading, read through pread so that decoders take
// only what they need. A file that shrinks while it is read just ends early.
class OpenedFile final : public InputFile {
  public:
    static Result<std::unique_ptr<OpenedFile>> open(const std::string& path);

    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override;
    std::optional<Error> readError() const override;

  private:
    OpenedFile(UniqueFd fd, std::uint64_t size) : InputFile(size), fd_(std::move(fd)) {}

    UniqueFd fd_;
    // The first read error; bands of one file are read by several threads.
    mutable std::atomic<int> errno_ = 0;
};

}  // namespace convertimg
