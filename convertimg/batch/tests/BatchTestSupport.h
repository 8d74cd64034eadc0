#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/core/Image.h"
#include "convertimg/testsupport/TestFiles.h"

namespace convertimg::test {

namespace fs = std::filesystem;

// A test with its scratch folder, holding in/ and out/.
class ScratchFolder : public ::testing::Test {
  protected:
    void SetUp() override;

    TempDir scratch;  // first: the paths below are in it
    fs::path root = scratch.path();
    fs::path in = root / "in";
    fs::path out = root / "out";
};

// A small BMP of w x h whose pixels follow seed.
void writeBmp(const fs::path& path, int width, int height, int seed);
Image decodeFile(const fs::path& path);
std::vector<std::string> namesIn(const fs::path& folder);  // sorted, hidden ones included
void writeText(const fs::path& path, const std::string& text);

}  // namespace convertimg::test
