/*
 * Serves a byte range of a file in order, keeping the bytes read ahead in buffer_ between head_
 * and tail_. peek refills that stretch from next_ and read drains it, then refills it or goes
 * round it for large remainders. Both treat a short readAt as the end of the range by lowering
 * end_ to next_, so left() falls to what is still buffered. A span from peek points into buffer_,
 * so a later peek or read may move or replace its bytes.
 */
#include "convertimg/core/StreamReader.h"

#include <algorithm>
#include <cstring>

namespace convertimg {

StreamReader::StreamReader(const InputFile& file, std::uint64_t begin, std::uint64_t end)
    : file_(file), next_(std::min(begin, end)), end_(std::min(end, file.size())) {
    // With begin 500, end 900 and a file of 300 bytes, both offsets become 300: an empty range.
    // Without this, end_ - next_ would wrap round to a huge unsigned count.
    next_ = std::min(next_, end_);
}

std::span<const std::uint8_t> StreamReader::peek(std::size_t n) {
    std::size_t buffered = tail_ - head_;
    if (buffered < n && next_ < end_) {
        // Reads ahead even for a small n: with 10 bytes buffered, n = 100 and plenty left,
        // capacity is 32768 and the file is asked for 32758.
        const std::size_t wanted = std::max(n, kBufferBytes);
        const std::size_t capacity =
            static_cast<std::size_t>(std::min<std::uint64_t>(wanted, left()));
        if (buffer_.size() < capacity) {
            std::vector<std::uint8_t> bigger(capacity);
            if (buffered != 0) {
                std::memcpy(bigger.data(), buffer_.data() + head_, buffered);
            }
            buffer_.swap(bigger);
        } else if (buffered != 0) {
            // The unread bytes may overlap their new place at the front, hence memmove.
            std::memmove(buffer_.data(), buffer_.data() + head_, buffered);
        }
        head_ = 0;
        tail_ = buffered;
        const std::size_t room =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - tail_, end_ - next_));
        const std::size_t got = file_.readAt(next_, {buffer_.data() + tail_, room});
        tail_ += got;
        next_ += got;
        if (got < room) {
            end_ = next_;  // the file ended early, or failed
        }
        buffered = tail_;
    }
    return {buffer_.data() + head_, buffered};
}

std::size_t StreamReader::read(std::uint8_t* into, std::size_t n) {
    std::size_t done = std::min(n, tail_ - head_);
    if (done != 0) {
        std::memcpy(into, buffer_.data() + head_, done);
    }
    head_ += done;
    if (done == n) {
        return done;
    }
    // The buffer is drained here, so next_ is the very next byte the caller needs.
    if (n - done >= kBufferBytes) {
        // Large reads go straight into the caller's memory.
        const std::size_t room =
            static_cast<std::size_t>(std::min<std::uint64_t>(n - done, end_ - next_));
        const std::size_t got = file_.readAt(next_, {into + done, room});
        next_ += got;
        if (got < room) {
            end_ = next_;
        }
        return done + got;
    }
    const auto more = peek(n - done);
    const std::size_t take = std::min(more.size(), n - done);
    if (take != 0) {
        std::memcpy(into + done, more.data(), take);
    }
    head_ += take;
    return done + take;
}

}  // namespace convertimg
