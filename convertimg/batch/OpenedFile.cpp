/*
 * Opens a source, refuses what is not a non-empty regular file, and then serves reads at given
 * offsets. readAt() returns only a byte count, so a short read may mean the end of the file or an
 * error; readError() tells which, from the error number that readAt() leaves in the object.
 */
#include "convertimg/batch/OpenedFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convertimg/core/WholeTransfer.h"

namespace convertimg {

Result<std::unique_ptr<OpenedFile>> OpenedFile::open(const std::string& path) {
    // Non-blocking: a named pipe given as a source must not hang the run.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        return fail(ErrorCode::ReadFailed, systemReason(errno));
    }
    // Asked of the open descriptor, so the file checked is the one that will be read.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return fail(ErrorCode::ReadFailed, systemReason(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return fail(ErrorCode::ReadFailed, S_ISDIR(st.st_mode)
                                               ? systemReason(EISDIR)
                                               : "ce n'est pas un fichier ordinaire");
    }
    if (st.st_size == 0) {
        return fail(ErrorCode::Truncated, "fichier vide");
    }
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::unique_ptr<OpenedFile>(
        new OpenedFile(std::move(fd), static_cast<std::uint64_t>(st.st_size)));
}

std::size_t OpenedFile::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    // Not past the size it had when opened: the end of the file costs no read.
    if (offset >= size()) {
        return 0;
    }
    // With a size of 100, 32 bytes asked at offset 90 become 10.
    into = into.first(std::min<std::uint64_t>(into.size(), size() - offset));
    const Transfer read = readFullyAt(fd_.get(), into, offset);
    if (read.error != 0) {
        int none = 0;
        // Succeeds only while no error is stored, so concurrent readers keep the first one.
        errno_.compare_exchange_strong(none, read.error);
    }
    return read.bytes;
}

std::optional<Error> OpenedFile::readError() const {
    const int e = errno_.load();
    if (e == 0) {
        return std::nullopt;
    }
    return fail(ErrorCode::ReadFailed, systemReason(e));
}

}  // namespace convertimg
