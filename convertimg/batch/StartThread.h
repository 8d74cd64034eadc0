#pragma once

#include <new>
#include <system_error>
#include <utility>
#include <vector>

namespace convertimg {

// Starts a thread running task at the end of pool; false when none can be
// started (a process, address-space or memory limit): the caller goes on with
// the threads it has, never aborts.
template <typename Thread, typename Task>
bool startThread(std::vector<Thread>& pool, Task&& task) {
    try {
        pool.emplace_back(std::forward<Task>(task));
        return true;
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace convertimg
