/*
 * Walks the folder once and deletes the entries that pass every test: name, type, owner, age, then
 * lock. The cheap tests come first, so a file is opened only when the lock alone is left to
 * decide. Whatever fails a test or cannot be opened is passed over.
 */
#include "convertimg/batch/StaleTemporaries.h"

#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convertimg/batch/TemporaryName.h"
#include "convertimg/core/UniqueFd.h"

namespace convertimg {

namespace {

// Strict: a file stamped exactly at runStart is kept.
bool before(const std::timespec& a, const std::timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

void removeStaleTemporaries(const std::string& folder, std::timespec runStart) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        return;  // the run reports an unusable folder itself
    }
    // Borrowed from dir, which closes it.
    const int dirFd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!isTemporaryName(entry->d_name)) {
            continue;
        }
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || !before(st.st_mtim, runStart)) {
            continue;
        }
        // The lock belongs to this descriptor, so it stays open across the removal. O_NONBLOCK
        // keeps the open from hanging should the name have become a pipe since the check.
        const UniqueFd file(
            ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // A live writer holds its lock until the file is renamed or removed.
        if (file && ::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
    }
}

}  // namespace convertimg
