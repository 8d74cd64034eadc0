#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Files and folders as the converter's tests use them.
namespace convertimg::test {

// The whole file; throws when it cannot be read, so that a missing fixture fails loudly.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);
// The whole file as text; empty when there is none (an output that never appeared).
std::string contentOf(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A fresh folder under the test's HOME, removed at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// A fresh path under the running test's temporary folder, named after the test.
std::string scratchPath(const std::string& name);

// A file of convertimg/testdata.
std::string testdata(const std::string& name);

// The shared third-party suites, or an empty path when they are not beside the clone.
std::filesystem::path suitesRoot();

}  // namespace convertimg::test
