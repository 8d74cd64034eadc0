#pragma once

#include <ctime>
#include <string>

namespace convertimg {

// Removes from folder the temporary files that an earlier run left behind
// when it was killed outright (SIGKILL, a crash, a power cut): only names of
// our own form, only regular files older than runStart, and only those that
// no writer holds locked any more. Says nothing: nothing of the user's is lost.
// Whether the folder holds anything but temporary files (true when it cannot
// be listed): in an empty folder no result can name a source.
bool removeStaleTemporaries(const std::string& folder, std::timespec runStart);

}  // namespace convertimg
