#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "convertimg/core/ByteOrder.h"

namespace convertimg {

// Little-endian fields of a file held in memory. Reads past the end give zero
// and set failed(), so that a header can be read whole and checked once.
class ByteReader {
  public:
    explicit ByteReader(std::span<const std::uint8_t> data, std::size_t offset = 0)
        : data_(data), pos_(offset) {}

    std::uint8_t u8() {
        if (!need(1)) {
            return 0;
        }
        return data_[pos_++];
    }
    std::uint16_t u16() {
        if (!need(2)) {
            return 0;
        }
        const std::uint16_t v = loadLittle16(&data_[pos_]);
        pos_ += 2;
        return v;
    }
    std::uint32_t u32() {
        if (!need(4)) {
            return 0;
        }
        const std::uint32_t v = loadLittle32(&data_[pos_]);
        pos_ += 4;
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    void skip(std::size_t n) {
        if (need(n)) {
            pos_ += n;
        }
    }

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }
    bool failed() const { return failed_; }

  private:
    bool need(std::size_t n) {
        if (remaining() < n) {
            failed_ = true;
            pos_ = data_.size();
            return false;
        }
        return true;
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_;
    bool failed_ = false;
};

}  // namespace convertimg
