#include "convertimg/batch/FlushTogether.h"

#include <cstdio>

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace convertimg {

namespace {

bool syncfsTellsErrors() {
    static const bool tells = [] {
        utsname name{};
        if (::uname(&name) != 0) {
            return false;
        }
        int major = 0;
        int minor = 0;
        if (std::sscanf(name.release, "%d.%d", &major, &minor) != 2) {
            return false;
        }
        return major > 5 || (major == 5 && minor >= 8);
    }();
    return tells;
}

// True when every result lies on one file system and syncfs(2) put them all
// on the disk. syncfs waits for the writing of every dirty file of that file
// system, data and metadata (each result's size and blocks), then has the
// file system commit and flush the disk's cache, as fsync does for one file:
// each result is then as durable as after its own fdatasync, for one commit
// and one cache flush in all. Writing the others out (sync_file_range) and
// flushing just one would not do: sync_file_range writes no metadata and
// flushes no cache, and whether one file's fsync carries the others' sizes
// along depends on the file system's journal (git's batch mode relies on it).
// Since Linux 5.8 syncfs tells of a write error met anywhere on that file
// system (even another program's) since the descriptor it is given was
// opened: given the result opened first, every result's writing came after.
// Then each result is flushed on its own, so that its own flush tells
// whether it is whole. Older kernels tell of no error: never used there.
bool syncedTogether(const std::vector<const PendingResult*>& results) {
    if (results.size() < 2 || !syncfsTellsErrors()) {
        return false;  // a lone one: its own flush
    }
    struct stat first {};
    const PendingResult* oldest = results.front();
    if (::fstat(oldest->descriptor(), &first) != 0) {
        return false;
    }
    for (const PendingResult* result : results) {
        struct stat st {};
        if (::fstat(result->descriptor(), &st) != 0 || st.st_dev != first.st_dev) {
            return false;
        }
        if (result->openedAs() < oldest->openedAs()) {
            oldest = result;
        }
    }
    return ::syncfs(oldest->descriptor()) == 0;
}

}  // namespace

std::vector<Status> flushTogether(const std::vector<const PendingResult*>& results) {
    std::vector<Status> flushed(results.size(), Status(Ok{}));
    if (syncedTogether(results)) {
        return flushed;
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        flushed[i] = results[i]->flush();
    }
    return flushed;
}

}  // namespace convertimg
