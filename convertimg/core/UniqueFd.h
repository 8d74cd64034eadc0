#pragma once

#include <utility>

namespace convertimg {

// The one owner of a file descriptor: closed once, by whoever holds it last.
// Where a close can report the loss of written data, close() says so.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }

    // Gives the descriptor up without closing it.
    [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }
    // Closes the one held, if any, and holds `fd` instead.
    void reset(int fd = -1) noexcept;
    // Closes now: 0, or the errno of a failed close. The descriptor is gone
    // either way (Linux frees it even on EINTR, so it is never closed again).
    [[nodiscard]] int close() noexcept;

  private:
    int fd_ = -1;
};

}  // namespace convertimg
