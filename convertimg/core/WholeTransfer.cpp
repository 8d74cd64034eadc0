/*
 * Binds three system calls to the loop in transferWhole, each lambda asking for what remains after
 * `done` bytes.
 */
#include "convertimg/core/WholeTransfer.h"

#include <unistd.h>

namespace convertimg {

Transfer readFullyAt(int fd, std::span<std::uint8_t> into, std::uint64_t offset) {
    return transferWhole(into.size(), Direction::Read, [&](std::size_t done) {
        // The offset moves with `done`: after 100 of 300 bytes at 1000, the next call asks for 200
        // at 1100.
        return ::pread(fd, into.data() + done, into.size() - done,
                       static_cast<off_t>(offset + done));
    });
}

Transfer writeFullyAt(int fd, std::span<const std::uint8_t> from, std::uint64_t offset) {
    return transferWhole(from.size(), Direction::Write, [&](std::size_t done) {
        return ::pwrite(fd, from.data() + done, from.size() - done,
                        static_cast<off_t>(offset + done));
    });
}

Transfer writeFully(int fd, std::span<const std::uint8_t> from) {
    return transferWhole(from.size(), Direction::Write, [&](std::size_t done) {
        // No offset here: write itself advances the descriptor's position.
        return ::write(fd, from.data() + done, from.size() - done);
    });
}

}  // namespace convertimg
