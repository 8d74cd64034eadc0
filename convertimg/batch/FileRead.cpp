/*
 * Loads a regular file into memory in one buffer sized from fstat, turning each system failure
 * into an Error.
 */
#include "batch/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace convertimg {

Result<std::vector<std::uint8_t>> readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(ErrorCode::ReadFailed, systemReason(errno));
    // Closes the descriptor on every return below, and if the allocation throws.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(ErrorCode::ReadFailed, systemReason(errno));
    if (!S_ISREG(st.st_mode)) return fail(ErrorCode::ReadFailed, "ce n'est pas un fichier");
    if (st.st_size == 0) return fail(ErrorCode::Truncated, "fichier vide");

    std::vector<std::uint8_t> data(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    // One read may give fewer bytes than asked, so it goes on from done. Bytes appended after the
    // fstat are not read.
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(ErrorCode::ReadFailed, systemReason(errno));
        }
        if (n == 0) break;  // shrank while we read
        done += static_cast<std::size_t>(n);
    }
    // Drops the zeroed tail left when the file shrank.
    data.resize(done);
    if (data.empty()) return fail(ErrorCode::Truncated, "fichier vide");
    return data;
}

}  // namespace convertimg
