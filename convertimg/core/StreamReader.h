#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "convertimg/core/InputFile.h"

namespace convertimg {

// Reads bytes [begin, end) of a file front to back through a buffer of its own,
// for decoders of run-length data and for the libraries' read callbacks.
class StreamReader {
  public:
    static constexpr std::size_t kBufferBytes = std::size_t{32} << 10;

    StreamReader(const InputFile& file, std::uint64_t begin, std::uint64_t end);
    StreamReader(const InputFile& file, std::uint64_t begin)
        : StreamReader(file, begin, file.size()) {}

    // At least min(n, left()) bytes from the current position, not consumed.
    std::span<const std::uint8_t> peek(std::size_t n);
    // Consumes n bytes of what peek gave.
    void advance(std::size_t n) { head_ += n; }
    // Copies up to n bytes; fewer only at the end.
    std::size_t read(std::uint8_t* into, std::size_t n);

    // File offset of the next byte.
    std::uint64_t position() const { return next_ - (tail_ - head_); }
    std::uint64_t left() const { return (end_ - next_) + (tail_ - head_); }

  private:
    const InputFile& file_;
    std::uint64_t next_;  // file offset of the first byte not yet buffered
    std::uint64_t end_;
    std::vector<std::uint8_t> buffer_;
    std::size_t head_ = 0;  // buffered bytes are [head_, tail_)
    std::size_t tail_ = 0;
};

}  // namespace convertimg
