#pragma once

#include "convertimg/core/InputFile.h"

namespace convertimg::test {

// A file whose size says more than it holds: it shrank after it was measured.
class ShrunkFile final : public InputFile {
  public:
    ShrunkFile(std::span<const std::uint8_t> bytes, std::uint64_t claimed)
        : InputFile(claimed), held_(bytes) {}
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override {
        return held_.readAt(offset, into);
    }

  private:
    MemoryFile held_;
};

}  // namespace convertimg::test
