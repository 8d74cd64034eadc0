#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "convertimg/core/Error.h"

namespace convertimg {

// The file a decoder reads: its size, and bytes at any offset. Decoders read
// what they need when they need it, so that no worker holds a whole input file
// beside the image decoded from it.
class InputFile {
  public:
    virtual ~InputFile() = default;

    std::uint64_t size() const { return size_; }
    // Copies up to into.size() bytes from offset; fewer only where the file
    // ends. A read error ends the file there too: decoders see a short file,
    // and the caller reports readError() instead of their reason.
    virtual std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) const = 0;
    bool readExactly(std::uint64_t offset, std::span<std::uint8_t> into) const {
        return readAt(offset, into) == into.size();
    }
    // The first read error met, if any.
    virtual std::optional<Error> readError() const { return std::nullopt; }

  protected:
    explicit InputFile(std::uint64_t size) : size_(size) {}

  private:
    std::uint64_t size_;
};

// A file already in memory (tests, fuzzing).
class MemoryFile final : public InputFile {
  public:
    explicit MemoryFile(std::span<const std::uint8_t> bytes)
        : InputFile(bytes.size()), bytes_(bytes) {}
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override;

  private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace convertimg
