// A test program's scratch home: HOME, the XDG folders and TMPDIR point into
// one fresh folder for the whole run. Made by a static object constructed
// before any other of the program's (and so before Qt or a test reads them),
// removed when it is destroyed, after every other.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "testmain/RemoveTree.h"

namespace testmain {
namespace {

namespace fs = std::filesystem;

struct Folder {
    const char* variable;
    const char* name;
    mode_t mode;
};

// XDG_RUNTIME_DIR must be private to its user, or Qt refuses it.
constexpr Folder kFolders[] = {
    {"HOME", "home", 0755},
    {"XDG_DATA_HOME", "data", 0755},
    {"XDG_CONFIG_HOME", "config", 0755},
    {"XDG_CACHE_HOME", "cache", 0755},
    {"XDG_STATE_HOME", "state", 0755},
    {"XDG_RUNTIME_DIR", "runtime", 0700},
    {"TMPDIR", "tmp", 0755},
};

class ScratchHome {
  public:
    ScratchHome() : owner_(::getpid()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/convimg-test-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            // No scratch home means the real one: better no run at all.
            std::perror("scratch home: mkdtemp");
            std::_Exit(2);
        }
        root_ = pattern;
        for (const Folder& f : kFolders) {
            const std::string path = pattern + "/" + f.name;
            if (::mkdir(path.c_str(), f.mode) != 0 || ::setenv(f.variable, path.c_str(), 1) != 0) {
                std::perror("scratch home");
                std::_Exit(2);
            }
        }
    }
    ~ScratchHome() {
        // A forked child (a death test) that exits leaves its parent's folder alone.
        if (::getpid() == owner_) {
            removeTree(root_);
        }
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

  private:
    pid_t owner_;
    fs::path root_;
};

// Priority 101, the first a program may use: before every other static object.
[[maybe_unused]] ScratchHome kScratchHome __attribute__((init_priority(101)));

}  // namespace
}  // namespace testmain
