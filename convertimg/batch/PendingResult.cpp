#include "convertimg/batch/PendingResult.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convertimg/batch/PathNames.h"
#include "convertimg/batch/TemporaryFiles.h"
#include "convertimg/batch/TemporaryName.h"
#include "convertimg/core/StopRequest.h"

namespace convertimg {

mode_t resultFileMode() {
    static const mode_t mode = [] {
        const mode_t mask = ::umask(022);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

namespace {

constexpr int kNameAttempts = 100;

}  // namespace

Result<PendingResult> PendingResult::create(const std::string& finalPath, mode_t mode) {
    std::string final = finalPath;  // copied first: nothing may throw once the file exists
    std::string path;
    int fd = -1;
    int slot = -1;
    int err = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0 && err == EEXIST; ++attempt) {
        path = drawTemporaryName(finalPath);
        fd = createTemporaryFile(path.c_str(), slot);
        err = errno;
    }
    if (fd < 0) {
        if (stopRequested()) {
            return stoppedError();  // refused as the program ends
        }
        return fail(ErrorCode::WriteFailed,
                    "dossier de résultat " + folderOf(finalPath) + " : " + systemReason(err));
    }
    PendingResult pending(std::move(path), std::move(final), UniqueFd(fd), slot);
    // A stop asked meanwhile: the file goes at once, not after its first rows.
    if (stopRequested()) {
        return stoppedError();
    }
    // A lock that no other writer can hold yet; the mode the result will have.
    if (::flock(pending.descriptor(), LOCK_EX | LOCK_NB) != 0 ||
        ::fchmod(pending.descriptor(), mode) != 0) {
        return fail(ErrorCode::WriteFailed, systemReason(errno));
    }
    return pending;
}

PendingResult::PendingResult(std::string temp, std::string final, UniqueFd fd, int slot)
    : temp_(std::move(temp)), final_(std::move(final)), fd_(std::move(fd)), slot_(slot) {
    static std::atomic<unsigned long> opened{0};
    opened_ = ++opened;
}

PendingResult::PendingResult(PendingResult&& other) noexcept
    : temp_(std::move(other.temp_)),
      final_(std::move(other.final_)),
      fd_(std::move(other.fd_)),
      slot_(std::exchange(other.slot_, -1)),
      placed_(std::exchange(other.placed_, true)),
      opened_(other.opened_) {}  // the moved-from object owns no file

PendingResult::~PendingResult() {
    if (!placed_) {
        ::unlink(temp_.c_str());
    }
    release();
}

void PendingResult::release() {
    forgetTemporaryFile(std::exchange(slot_, -1));
    fd_.reset();  // the lock goes with the last descriptor
}

namespace {

// The name of the earlier result, and only a file: a folder or anything else
// there is refused as rename(2) would refuse it, never moved aside.
int notAFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    return S_ISDIR(st.st_mode) ? EISDIR : 0;
}

}  // namespace

void removeReplaced(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        ::unlink(path.c_str());
    }
}

Status PendingResult::flush() const {
    if (::fdatasync(fd_.get()) != 0) {
        return fail(ErrorCode::WriteFailed, systemReason(errno));
    }
    return Ok{};
}

Result<bool> PendingResult::commit(bool replace) {
    // Complete on the disk before any name points at it: a power cut leaves
    // the result whole, the earlier one, or none, never a short file.
    if (const Status flushed = flush(); !flushed) {
        return flushed.error();
    }
    return place(replace);
}

Result<bool> PendingResult::place(bool replace, std::string* earlier) {
    if (replace) {
        return replaceEarlier(earlier);
    }
    // Never over a file that appeared since we looked.
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, final_.c_str(), RENAME_NOREPLACE) == 0) {
        return placed();
    }
    if (errno == EEXIST) {
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return fail(ErrorCode::WriteFailed, systemReason(errno));
    }
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name too.
    if (::link(temp_.c_str(), final_.c_str()) != 0) {
        if (errno == EEXIST) {
            return false;
        }
        return fail(ErrorCode::WriteFailed, systemReason(errno));
    }
    removeReplaced(temp_);  // the same file as the result: only a name goes
    return placed();
}

// The final name holds the earlier result whole or the new one whole at every
// instant: the two names are exchanged in one step, and the earlier file,
// now under the temporary name, is removed afterwards (where ext4 frees its
// blocks, off the step that matters). The next run removes such a file, as
// any unlocked temporary one: it never holds the only copy of a result.
Result<bool> PendingResult::replaceEarlier(std::string* earlier) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        if (const int err = notAFile(final_); err != 0) {
            return fail(ErrorCode::WriteFailed, systemReason(err));
        }
        if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, final_.c_str(), RENAME_EXCHANGE) == 0) {
            placed_ = true;
            if (notAFile(temp_) == EISDIR) {  // a folder came there meanwhile: it goes back
                placed_ = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, final_.c_str(),
                                      RENAME_EXCHANGE) != 0;
                if (!placed_) {
                    return fail(ErrorCode::WriteFailed, systemReason(EISDIR));
                }
            }
            if (earlier) {
                *earlier = std::move(temp_);  // placed: the name is no longer ours to remove
            } else {
                removeReplaced(temp_);
            }
            release();
            return true;
        }
        if (errno == EINVAL || errno == ENOSYS) {
            break;  // no exchange on this file system
        }
        if (errno != ENOENT) {
            return fail(ErrorCode::WriteFailed, systemReason(errno));
        }
        // No earlier result: placed as without /R, again should one appear meanwhile.
        if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, final_.c_str(), RENAME_NOREPLACE) == 0) {
            return placed();
        }
        if (errno == EINVAL || errno == ENOSYS) {
            break;
        }
        if (errno != EEXIST) {
            return fail(ErrorCode::WriteFailed, systemReason(errno));
        }
    }
    // Renaming over the earlier result is one step too.
    if (::rename(temp_.c_str(), final_.c_str()) != 0) {
        return fail(ErrorCode::WriteFailed, systemReason(errno));
    }
    return placed();
}

bool PendingResult::placed() {
    placed_ = true;
    release();
    return true;
}

}  // namespace convertimg
