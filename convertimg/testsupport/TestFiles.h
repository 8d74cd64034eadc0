#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

// Files and folders as the converter's tests use them.
namespace convertimg::test {

// The whole file; throws when it cannot be read, so that a missing fixture fails loudly.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);
// The whole file as text; empty when there is none (an output that never appeared).
std::string contentOf(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The running test's scratch folder: fresh, named after the test, made in the
// TMPDIR that test_main points into the program's own scratch home (so that a
// test run by hand writes nowhere else), removed with all it holds, read-only
// folders too, when it goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
    pid_t owner_;
};

// A file of convertimg/testdata.
std::string testdata(const std::string& name);

// The shared third-party suites, or an empty path when they are not beside the clone.
std::filesystem::path suitesRoot();

}  // namespace convertimg::test
