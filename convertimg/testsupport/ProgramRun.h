#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

namespace convertimg::test {

struct ProgramRun {
    int status = -1;     // exit status, or 128 + signal
    std::string errors;  // what it wrote on standard error
    std::string output;  // what it wrote on standard output, when an outFile was given
    std::vector<std::string> errorLines() const;
};

// Runs argv[0] (a path) with its arguments, never through a shell, with no
// display in its environment so that no window opens; standard error goes
// through errFile into the result, standard output through outFile or, without
// one, to /dev/null.
ProgramRun runWithoutDisplay(std::vector<std::string> argv, const std::filesystem::path& errFile,
                             const std::filesystem::path& outFile = {});

// Runs a program found on PATH (no shell) and returns its exit status; stdout
// and stderr land in `output`. -1 when it cannot be started or is killed.
int runProgram(const std::vector<std::string>& argv, std::string& output);

// How a started program ended: its exit status, or the signal that killed it.
struct ProgramEnd {
    bool signalled = false;
    int code = -1;  // exit status or signal number
};

// Starts argv[0] as runWithoutDisplay does but returns at once, so that the
// test can signal it or close its pipes: standard error goes to errFd (a file
// or a pipe the caller opened), standard output to /dev/null, and the program
// may write files of at most fileSizeLimit bytes. -1 when it cannot start.
pid_t startWithoutDisplay(const std::vector<std::string>& argv, int errFd,
                          rlim_t fileSizeLimit = RLIM_INFINITY);
ProgramEnd waitForEnd(pid_t pid);

}  // namespace convertimg::test
