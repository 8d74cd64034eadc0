#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convertimg/core/ByteOrder.h"
#include "convertimg/core/Error.h"
#include "convertimg/core/UniqueFd.h"
#include "convertimg/core/WritebackStarter.h"

namespace convertimg {

// Writes a file through a buffer. Errors are kept and reported by
// finish(), so that encoders can write field after field and check once. A
// stop request, read at each flush of the buffer, ends the writing the same way.
class FileWriter {
  public:
    explicit FileWriter(const std::string& path);
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void bytes(const void* data, std::size_t size);
    void u8(std::uint8_t v) {
        if (used_ == buffer_.size()) {
            flush();
        }
        buffer_[used_++] = v;
    }
    // Little-endian, as the formats that write their own headers store them.
    void u16(std::uint16_t v) {
        storeLittle16(reserve(2), v);
        commit(2);
    }
    void u32(std::uint32_t v) {
        storeLittle32(reserve(4), v);
        commit(4);
    }
    void zeros(std::size_t n);
    // Room for `size` bytes at the end of the buffer, to write in place and
    // then commit(); the buffer grows if it is smaller.
    std::uint8_t* reserve(std::size_t size);
    void commit(std::size_t size) { used_ += size; }

    // The first error met so far, if any, the stop included.
    Status status() const;
    // Flushes and closes; the first error met, if any.
    Status finish();

  private:
    void flush();
    void writeAll(const std::uint8_t* data, std::size_t size);

    UniqueFd fd_;
    int errno_ = 0;
    bool stopped_ = false;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    WritebackStarter writeback_;
};

}  // namespace convertimg
