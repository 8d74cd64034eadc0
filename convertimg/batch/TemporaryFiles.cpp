#include "convertimg/batch/TemporaryFiles.h"

#include <limits.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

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

}  // namespace

int rememberTemporaryFile(const char* path) noexcept {
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!gSlots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(gSlots[i].path, path, length + 1);
        gSlots[i].state.store(kInUse);  // the handler reads the path only from now on
        return i;
    }
    return -1;
}

void forgetTemporaryFile(int slot) noexcept {
    if (slot >= 0 && slot < kSlots) gSlots[slot].state.store(kFree);
}

void removeTemporaryFiles() noexcept {
    for (Slot& slot : gSlots)
        if (slot.state.load() == kInUse) ::unlink(slot.path);
}

}  // namespace convertimg
