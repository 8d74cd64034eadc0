#include "convertimg/core/WritebackStarter.h"

#include <fcntl.h>

namespace convertimg {

namespace {
// Small beside a large result, large enough that a small one is synced once.
constexpr std::size_t kStartEveryBytes = std::size_t{8} << 20;
}  // namespace

void WritebackStarter::wrote(int fd, std::size_t bytes) {
    pending_ += bytes;
    if (pending_ >= kStartEveryBytes) {
        start(fd);
    }
}

void WritebackStarter::finished(int fd) {
    start(fd);
}

void WritebackStarter::start(int fd) {
    pending_ = 0;
    // Only starts the writes of the pages dirty now, the whole file through:
    // libtiff goes back to earlier offsets. A failure here shows again at the
    // sync, which reports it.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

}  // namespace convertimg
