#include "convertimg/batch/OpenedFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace convertimg {

Result<std::unique_ptr<OpenedFile>> OpenedFile::open(const std::string& path) {
    // Non-blocking: a named pipe given as a source must not hang the run.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return fail(ErrorCode::ReadFailed, systemReason(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(ErrorCode::ReadFailed, systemReason(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(ErrorCode::ReadFailed, S_ISDIR(st.st_mode)
                                               ? systemReason(EISDIR)
                                               : "ce n'est pas un fichier ordinaire");
    }
    if (st.st_size == 0) {
        ::close(fd);
        return fail(ErrorCode::Truncated, "fichier vide");
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::unique_ptr<OpenedFile>(new OpenedFile(fd, static_cast<std::uint64_t>(st.st_size)));
}

OpenedFile::~OpenedFile() {
    ::close(fd_);
}

std::size_t OpenedFile::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    std::size_t done = 0;
    while (done < into.size() && offset + done < size()) {
        const ssize_t n =
            ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int none = 0;
            errno_.compare_exchange_strong(none, errno);
            break;
        }
        if (n == 0) {
            break;  // shrank while we read
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::optional<Error> OpenedFile::readError() const {
    const int e = errno_.load();
    if (e == 0) {
        return std::nullopt;
    }
    return fail(ErrorCode::ReadFailed, systemReason(e));
}

}  // namespace convertimg
