// Run by scratch-home-test.sh as a user would run a test program: its main
// must have given it folders of its own before the first case.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

const char* const kVariables[] = {"HOME",           "XDG_DATA_HOME",  "XDG_CONFIG_HOME",
                                  "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR",
                                  "TMPDIR"};

TEST(ScratchHome, EveryFolderIsFreshAndNoneIsTheCallers) {
    const char* outer = std::getenv("CALLER_HOME");
    ASSERT_NE(outer, nullptr);
    for (const char* variable : kVariables) {
        SCOPED_TRACE(variable);
        const char* path = std::getenv(variable);
        ASSERT_NE(path, nullptr);
        EXPECT_NE(std::string(path).rfind(outer, 0), 0u) << path << " lies in " << outer;
        ASSERT_TRUE(fs::is_directory(path));
        EXPECT_TRUE(fs::is_empty(path));
        std::ofstream(fs::path(path) / "written") << "x";
        EXPECT_TRUE(fs::exists(fs::path(path) / "written"));
    }
    // Qt refuses a runtime folder that others may enter.
    struct stat info {};
    ASSERT_EQ(::stat(std::getenv("XDG_RUNTIME_DIR"), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(ScratchHome, SkipsWhenAsked) {
    if (std::getenv("PROBE_SKIP")) {
        GTEST_SKIP() << "asked to";
    }
}

TEST(ScratchHome, FailsWhenAsked) {
    EXPECT_EQ(std::getenv("PROBE_FAIL"), nullptr);
}

}  // namespace
