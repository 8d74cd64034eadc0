#include "batch/PendingResult.h"

#include "batch/PathNames.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace convertimg {

namespace {
// Leaves room in a 255-byte name for the dot, the random part and ".tmp".
constexpr std::size_t kMaxNameInTemp = 200;
}  // namespace

mode_t resultFileMode() {
    static const mode_t mode = [] {
        const mode_t mask = ::umask(022);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

Result<PendingResult> PendingResult::create(const std::string& finalPath, mode_t mode) {
    const std::string folder = folderOf(finalPath);
    std::string name(fileNameOf(finalPath));
    if (name.size() > kMaxNameInTemp) name.resize(kMaxNameInTemp);
    std::string pattern = (folder == "/" ? "/" : folder + "/") + "." + name + ".XXXXXX.tmp";
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0)
        return fail(ErrorCode::WriteFailed,
                    "dossier de résultat " + folder + " : " + systemReason(errno));
    const bool modeSet = ::fchmod(fd, mode) == 0;
    const int err = errno;
    ::close(fd);
    if (!modeSet) {
        ::unlink(pattern.c_str());
        return fail(ErrorCode::WriteFailed, systemReason(err));
    }
    return PendingResult(std::move(pattern), finalPath);
}

PendingResult::PendingResult(PendingResult&& other) noexcept
    : temp_(std::move(other.temp_)), final_(std::move(other.final_)), placed_(other.placed_) {
    other.placed_ = true;  // the moved-from object owns no file
}

PendingResult::~PendingResult() {
    if (!placed_) ::unlink(temp_.c_str());
}

Result<bool> PendingResult::commit(bool replace) {
    if (replace) {
        if (::rename(temp_.c_str(), final_.c_str()) != 0)
            return fail(ErrorCode::WriteFailed, systemReason(errno));
        placed_ = true;
        return true;
    }
    // Never over a file that appeared since we looked.
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, final_.c_str(), RENAME_NOREPLACE) == 0) {
        placed_ = true;
        return true;
    }
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS)
        return fail(ErrorCode::WriteFailed, systemReason(errno));
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name too.
    if (::link(temp_.c_str(), final_.c_str()) != 0) {
        if (errno == EEXIST) return false;
        return fail(ErrorCode::WriteFailed, systemReason(errno));
    }
    ::unlink(temp_.c_str());
    placed_ = true;
    return true;
}

}  // namespace convertimg
