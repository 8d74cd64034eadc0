#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "convertimg/batch/TemporaryFiles.h"
#include "convertimg/testsupport/TestFiles.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kWorkers = 8;

std::atomic<bool> gLooked{false};

// Workers that make temporary files, hold each a moment as if writing it, then
// drop it, until a creation is refused (or the test has looked, refused or not).
void makeFilesUntilRefused(const fs::path& folder, int worker) {
    for (int k = 0; !gLooked.load(); ++k) {
        const std::string path =
            (folder / (std::to_string(worker) + "-" + std::to_string(k))).string();
        int slot = -1;
        const int fd = convertimg::createTemporaryFile(path.c_str(), slot);
        if (fd < 0) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20 + k % 50));
        ::close(fd);
        ::unlink(path.c_str());  // then forgotten, never the other way round
        convertimg::forgetTemporaryFile(slot);
    }
}

// In a child of its own, as the removal is for good: the workers run, the
// removal comes at a moment set by round, and whatever exists right after it
// would outlive a program that ends there. 0 when nothing does and no file
// can be made any more.
int removeWhileWorkersCreate(const fs::path& folder, int round) {
    fs::create_directories(folder);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back(makeFilesUntilRefused, folder, w);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200 + 37 * round));
    convertimg::removeTemporaryFiles();
    const bool left = !fs::is_empty(folder);
    gLooked.store(true);
    for (std::thread& t : workers) {
        t.join();
    }
    int slot = -1;
    const bool refused = convertimg::createTemporaryFile((folder / "late").c_str(), slot) < 0;
    return left || !refused ? 1 : 0;
}

}  // namespace

TEST(TemporaryFiles, NoFileMadeDuringTheRemovalOutlivesIt) {
    const convertimg::test::TempDir scratch;
    const fs::path& root = scratch.path();
    int outlived = 0;
    for (int round = 0; round < 60; ++round) {
        const fs::path folder = root / std::to_string(round);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::_exit(removeWhileWorkersCreate(folder, round));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "round " << round;
        outlived += WEXITSTATUS(status);
    }
    EXPECT_EQ(outlived, 0) << "rounds where a temporary file outlived the removal or came after it";
}
