#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>

#include <sys/types.h>

// Reads and writes of a file descriptor that go on until the whole count is
// moved: a signal (EINTR) is retried, a short count continued from where it
// stopped.
namespace convertimg {

// How far one got: the bytes moved, and the errno that stopped it before the
// end (0 when nothing did, or when a read met the end of the file).
struct Transfer {
    std::size_t bytes = 0;
    int error = 0;
};

// pread from `offset` until `into` is full or the file ends.
[[nodiscard]] Transfer readFullyAt(int fd, std::span<std::uint8_t> into, std::uint64_t offset);
// pwrite all of `from` at `offset`.
[[nodiscard]] Transfer writeFullyAt(int fd, std::span<const std::uint8_t> from,
                                    std::uint64_t offset);
// write all of `from` at the descriptor's position (pipes, terminals, files
// written in order).
[[nodiscard]] Transfer writeFully(int fd, std::span<const std::uint8_t> from);

enum class Direction : bool { Read, Write };

// The one loop behind them, open so that tests can give it the system's
// answers they want: `call(done)` moves the bytes from `done` on and returns
// what the system call returned. A write that moves nothing would loop for
// ever; it is taken for a full disk, as regular files give it no other sense.
template <typename Call>
Transfer transferWhole(std::size_t size, Direction direction, Call&& call) {
    Transfer t;
    while (t.bytes < size) {
        const ssize_t n = call(t.bytes);
        if (n > 0) {
            t.bytes += static_cast<std::size_t>(n);
        } else if (n == 0) {
            t.error = direction == Direction::Write ? ENOSPC : 0;
            break;
        } else if (errno != EINTR) {
            t.error = errno;
            break;
        }
    }
    return t;
}

}  // namespace convertimg
