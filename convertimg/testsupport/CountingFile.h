#pragma once

#include <atomic>

#include "convertimg/core/InputFile.h"

namespace convertimg::test {

// A file that counts the reads made of it, from any thread.
class CountingFile final : public InputFile {
  public:
    explicit CountingFile(const InputFile& file) : InputFile(file.size()), file_(file) {}
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override {
        ++reads_;
        return file_.readAt(offset, into);
    }
    int reads() const { return reads_.load(); }

  private:
    const InputFile& file_;
    mutable std::atomic<int> reads_ = 0;
};

}  // namespace convertimg::test
