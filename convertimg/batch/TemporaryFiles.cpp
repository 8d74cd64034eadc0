#include "convertimg/batch/TemporaryFiles.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace convertimg {

namespace {

// One slot a pending result: each worker has at most one at a time.
constexpr int kSlots = 256;

enum : int { kFree, kFilling, kInUse };

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free);

std::array<Slot, kSlots> gSlots;

// Creations under way, and whether the handler has begun. Sequentially
// consistent both ways: either the creator sees the handler's start and backs
// off, or the handler sees the creation and waits for its end.
std::atomic<int> gCreating{0};
std::atomic<bool> gRemoving{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// A creation stuck in the file system (a hung network mount) must not keep
// the person's second signal from ending the program.
constexpr long kLongestWaitNs = 1'000'000'000;

int remember(const char* path) noexcept {
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX) {
        return -1;
    }
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!gSlots[i].state.compare_exchange_strong(expected, kFilling)) {
            continue;
        }
        std::memcpy(gSlots[i].path, path, length + 1);
        gSlots[i].state.store(kInUse);  // the handler reads the path only from now on
        return i;
    }
    return -1;
}

long nanosecondsSince(const timespec& start) noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1'000'000'000L + (now.tv_nsec - start.tv_nsec);
}

void waitForCreationsUnderWay() noexcept {
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    while (gCreating.load() > 0 && nanosecondsSince(start) < kLongestWaitNs) {
        ::sched_yield();
    }
}

}  // namespace

int createTemporaryFile(const char* path, int& slot) noexcept {
    slot = -1;
    // The handler never runs on a thread while it creates, so it never waits
    // for a creation that cannot go on.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    gCreating.fetch_add(1);
    int fd = -1;
    int err = EINTR;  // what a file refused because the program is ending reads as
    if (!gRemoving.load()) {
        // In the table before the file exists: no moment where it exists unknown.
        slot = remember(path);
        fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        err = errno;
        if (fd < 0) {
            forgetTemporaryFile(std::exchange(slot, -1));
        }
    }
    gCreating.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = err;
    return fd;
}

void forgetTemporaryFile(int slot) noexcept {
    if (slot >= 0 && slot < kSlots) {
        gSlots[slot].state.store(kFree);
    }
}

void removeTemporaryFiles() noexcept {
    gRemoving.store(true);
    waitForCreationsUnderWay();
    for (Slot& slot : gSlots) {
        if (slot.state.load() == kInUse) {
            ::unlink(slot.path);
        }
    }
}

}  // namespace convertimg
