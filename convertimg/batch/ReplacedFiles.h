#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace convertimg {

// The results a run replaces are let go of on a thread of its own. The kernel
// frees a file's pages and blocks once its last name and descriptor are gone,
// which took the worker that removed a 30 MB result 5 ms; a descriptor held
// across the removal moves that work to its close, done here. Every
// descriptor handed over is closed before the destructor returns.
class ReplacedFiles {
  public:
    ReplacedFiles() = default;
    ~ReplacedFiles();
    ReplacedFiles(const ReplacedFiles&) = delete;
    ReplacedFiles& operator=(const ReplacedFiles&) = delete;

    // A descriptor that keeps the file at `path` (a link itself, not what it
    // points to) until closed; -1 when there is none.
    static int hold(const std::string& path);
    // Closes `fd` soon, on this object's thread (started at the first call).
    void letGo(int fd);

  private:
    void closeAll();

    std::mutex mutex_;
    std::condition_variable queued_;
    std::vector<int> fds_;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace convertimg
