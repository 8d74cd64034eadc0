#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "convertimg/core/InputFile.h"

namespace convertimg {

// A file whose small reads are served from windows of it, each read at once:
// libtiff reads a directory a field at a time, a few bytes a call, and each
// would be a system call of its own. Two windows, since a TIFF file's header
// is at its start and its directory often at its end. Large reads go straight
// to the file, so the memory held stays two windows whatever the file's size.
// One thread at a time.
class WindowedFile final : public InputFile {
  public:
    static constexpr std::size_t kWindowBytes = std::size_t{16} << 10;
    // A read of more than this goes past the windows.
    static constexpr std::size_t kSmallReadBytes = kWindowBytes / 4;

    explicit WindowedFile(const InputFile& file) : InputFile(file.size()), file_(file) {}

    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override;
    std::optional<Error> readError() const override { return file_.readError(); }

  private:
    struct Window {
        std::vector<std::uint8_t> bytes;  // what its fill got
        std::uint64_t start = 0;
        bool holds(std::uint64_t offset, std::size_t n) const {
            return offset >= start && offset - start + n <= bytes.size();
        }
    };

    const InputFile& file_;
    mutable std::array<Window, 2> windows_;
    mutable std::size_t lastUsed_ = 0;
};

}  // namespace convertimg
