/*
 * Finds and loads the files that tests work on: fixtures come from a folder fixed at build time,
 * and output goes to temporary paths named after the running test, so tests that use the same
 * short name do not collide.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace convertimg::test {

// A file that cannot be opened gives an empty vector, not an error.
inline std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh path under the test's temporary folder.
inline std::string scratchPath(const std::string& name) {
    // GoogleTest returns null here outside a running test, so call this only from within one.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterised tests have slashes in their names, which would otherwise be taken for folders.
    for (char& c : test)
        if (c == '/') c = '_';
    return ::testing::TempDir() + test + "_" + name;
}

inline std::string testdata(const std::string& name) {
    return std::string(CONVERTIMG_TESTDATA) + "/" + name;
}

}  // namespace convertimg::test
