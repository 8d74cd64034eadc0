// A descriptor is closed once, by its last owner: never by one it was moved
// away from (whose number may belong to another file by then), never twice;
// and a close that fails says why.
#include <cerrno>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "convertimg/core/UniqueFd.h"

namespace convertimg {
namespace {

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

int openNull() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(UniqueFd, ClosesOnceWhenItsLastOwnerGoes) {
    const int fd = openNull();
    ASSERT_GE(fd, 0);
    std::optional<UniqueFd> first(std::in_place, fd);
    {
        const UniqueFd second = std::move(*first);
        EXPECT_FALSE(first->valid());
        EXPECT_EQ(second.get(), fd);
        EXPECT_TRUE(isOpen(fd));
    }
    EXPECT_FALSE(isOpen(fd));
    // The lowest free number is reused at once: the owner moved from must not
    // close the file that now has it.
    const UniqueFd reused(openNull());
    ASSERT_EQ(reused.get(), fd);
    first.reset();
    EXPECT_TRUE(isOpen(fd));
}

TEST(UniqueFd, AssignmentClosesTheDescriptorItReplaces) {
    UniqueFd kept(openNull());
    UniqueFd replaced(openNull());
    const int keptFd = kept.get();
    const int replacedFd = replaced.get();
    replaced = std::move(kept);
    EXPECT_FALSE(isOpen(replacedFd));
    EXPECT_EQ(replaced.get(), keptFd);
    EXPECT_TRUE(isOpen(keptFd));

    replaced.reset(replaced.get());  // itself: kept open
    EXPECT_TRUE(isOpen(keptFd));
    replaced.reset();
    EXPECT_FALSE(isOpen(keptFd));
}

TEST(UniqueFd, ReleasedDescriptorStaysOpen) {
    int fd = -1;
    {
        UniqueFd owner(openNull());
        fd = owner.release();
        EXPECT_FALSE(owner);
    }
    EXPECT_TRUE(isOpen(fd));
    ::close(fd);
}

TEST(UniqueFd, CloseGivesItsErrorOnceAndLeavesNothingToClose) {
    UniqueFd owner(openNull());
    const int fd = owner.get();
    EXPECT_EQ(owner.close(), 0);
    EXPECT_FALSE(isOpen(fd));
    EXPECT_EQ(owner.close(), 0);  // nothing held any more

    // A number that is not open fails to close, as a lost write would.
    UniqueFd stale(fd);
    EXPECT_EQ(stale.close(), EBADF);
    EXPECT_FALSE(stale.valid());
}

}  // namespace
}  // namespace convertimg
