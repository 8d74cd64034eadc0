#include "convertimg/batch/ReplacedFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>
#include <utility>

namespace convertimg {

int ReplacedFiles::hold(const std::string& path) {
    // O_PATH needs no right to read the file, and opens a link as itself.
    return ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

void ReplacedFiles::letGo(int fd) {
    if (fd < 0) return;
    {
        std::lock_guard lock(mutex_);
        fds_.push_back(fd);
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { closeAll(); });
            } catch (const std::system_error&) {
                // No thread to be had: closed here, as without this object.
                fds_.pop_back();
                ::close(fd);
                return;
            }
        }
    }
    queued_.notify_one();
}

void ReplacedFiles::closeAll() {
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return ending_ || !fds_.empty(); });
        if (fds_.empty()) return;  // ending, nothing left
        std::vector<int> batch = std::exchange(fds_, {});
        lock.unlock();
        for (const int fd : batch) ::close(fd);
        lock.lock();
    }
}

ReplacedFiles::~ReplacedFiles() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    queued_.notify_one();
    if (thread_.joinable()) thread_.join();
}

}  // namespace convertimg
