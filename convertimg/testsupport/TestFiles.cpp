/*
 * Gives tests their file input and output, a scratch folder, and paths into the test data. The
 * TempDir constructor joins TMPDIR with the running test's name and lets mkdtemp create the
 * folder; the destructor removes the tree. A failed open makes readFile and writeFile throw but
 * contentOf return an empty string.
 */
#include "convertimg/testsupport/TestFiles.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>
#include <unistd.h>

#include "convertimg/testsupport/Cases.h"
#include "testmain/RemoveTree.h"

namespace convertimg::test {

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    // Stream-buffer iterators pass every byte through, whereas formatted extraction would skip
    // whitespace bytes.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

namespace {

std::string runningTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info) {
        return "suite";  // a suite's own set-up
    }
    // Cut well within a file name's 255 bytes.
    return testNameOf(std::string(info->test_suite_name()) + "_" + info->name()).substr(0, 120);
}

}  // namespace

TempDir::TempDir() : owner_(::getpid()) {
    // Only test_main's TMPDIR: never the real /tmp or the user's HOME.
    const char* tmp = std::getenv("TMPDIR");
    if (!tmp || !*tmp) {
        throw std::runtime_error("no TMPDIR: the test program must link test_main");
    }
    // mkdtemp replaces the six X in place, so the pattern must be a writable string and holds the
    // real folder name afterwards. Two objects in one test thus get different folders.
    std::string pattern = std::string(tmp) + "/" + runningTestName() + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed in " + std::string(tmp));
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // A forked child that returns through here leaves its parent's folder alone.
    if (::getpid() != owner_) {
        return;
    }
    testmain::removeTree(path_);
}

std::string testdata(const std::string& name) {
    return std::string(CONVERTIMG_TESTDATA) + "/" + name;
}

std::filesystem::path suitesRoot() {
    const std::filesystem::path root = CONVERTIMG_TESTSUITES;
    std::error_code ec;
    // With the error_code overload, a missing folder or a failed check gives the empty path rather
    // than an exception.
    return std::filesystem::is_directory(root, ec) ? root : std::filesystem::path{};
}

}  // namespace convertimg::test
