// Where the limits of this process's control groups are read.
#include <gtest/gtest.h>

#include "convertimg/core/ControlGroup.h"

namespace convertimg {
namespace {

// Both texts are passed in, so the result does not depend on the machine running the test. The
// vectors compare in order: the process's own group must come first and the mount point last.
TEST(ControlGroup, FoldersAreItsOwnThenEachParent) {
    constexpr const char* kUnified =
        "25 1 0:22 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
    // Two hierarchies at once: the folders come from the cgroup2 mount and the "0::" line, and the
    // memory mount and its "4:memory:" line add nothing.
    constexpr const char* kHybrid =
        "33 25 0:28 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
        "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime shared:9 - cgroup2 cgroup2 rw\n";
    struct Case {
        const char* name;
        const char* mountinfo;
        const char* cgroup;
        std::vector<std::string> folders;
    };
    // Where only /kubepods/pod1 is mounted, that root is cut from /kubepods/pod1/c1 and /c1 goes
    // behind the mount point. The group pod12 begins with the same letters as pod1 but is not
    // below it, so it gives no folders.
    const Case cases[] = {
        {"a desktop session",
         kUnified,
         "0::/user.slice/user-1000.slice/session-3.scope\n",
         {"/sys/fs/cgroup/user.slice/user-1000.slice/session-3.scope",
          "/sys/fs/cgroup/user.slice/user-1000.slice", "/sys/fs/cgroup/user.slice",
          "/sys/fs/cgroup"}},
        {"a container's own namespace", kUnified, "0::/\n", {"/sys/fs/cgroup"}},
        {"a hybrid host",
         kHybrid,
         "4:memory:/job\n0::/job/step\n",
         {"/sys/fs/cgroup/unified/job/step", "/sys/fs/cgroup/unified/job",
          "/sys/fs/cgroup/unified"}},
        {"part of the tree mounted",
         "25 1 0:22 /kubepods/pod1 /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n",
         "0::/kubepods/pod1/c1\n",
         {"/sys/fs/cgroup/c1", "/sys/fs/cgroup"}},
        {"a group outside the part mounted",
         "25 1 0:22 /kubepods/pod1 /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n",
         "0::/kubepods/pod12\n",
         {}},
        {"only the first hierarchy",
         "33 25 0:28 / /sys/fs/cgroup/memory rw - cgroup cgroup rw\n",
         "4:memory:/job\n",
         {}},
        {"nothing to read", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(controlGroupFolders(c.mountinfo, c.cgroup), c.folders);
    }
}

}  // namespace
}  // namespace convertimg
