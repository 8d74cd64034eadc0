/*
 * Takes the descriptor out of fd_ before closing it, so no later call closes it again.
 */
#include "convertimg/core/UniqueFd.h"

#include <cerrno>

#include <unistd.h>

namespace convertimg {

void UniqueFd::reset(int fd) noexcept {
    const int old = std::exchange(fd_, fd);
    // Resetting to the number already held must leave it open.
    if (old >= 0 && old != fd) {
        ::close(old);
    }
}

int UniqueFd::close() noexcept {
    const int fd = release();
    if (fd < 0 || ::close(fd) == 0) {
        return 0;
    }
    return errno;
}

}  // namespace convertimg
