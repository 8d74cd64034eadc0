/*
 * Runs other programs for the tests and gathers how they ended and what they wrote.
 * runWithoutDisplay sends output to files and reads them back once the program has ended, while
 * runProgram collects both output streams through one pipe. startWithoutDisplay returns while the
 * program runs, and its pid goes to waitForEnd, which reaps it. All but runProgram drop the
 * display variables from the child's environment.
 */
#include "convertimg/testsupport/ProgramRun.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "convertimg/testsupport/TestFiles.h"

extern char** environ;

namespace convertimg::test {

// Counts only lines closed by a newline: "a\nb" gives just "a". Empty lines are kept.
std::vector<std::string> ProgramRun::errorLines() const {
    std::vector<std::string> lines;
    std::string::size_type start = 0, end;
    while ((end = errors.find('\n', start)) != std::string::npos) {
        lines.push_back(errors.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

namespace {

// This process's environment less DISPLAY and WAYLAND_DISPLAY, so that no
// window opens; null-terminated for exec.
std::vector<char*> environmentWithoutDisplay() {
    // The entries point into this process's own environment, so it must not change while they are
    // in use.
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0) {
            envp.push_back(*e);
        }
    }
    envp.push_back(nullptr);
    return envp;
}

}  // namespace

// `argv` is taken by value to give the writable strings posix_spawn's signature wants. Its first
// item must be a path, as PATH is not searched.
ProgramRun runWithoutDisplay(std::vector<std::string> argv, const std::filesystem::path& errFile,
                             const std::filesystem::path& outFile) {
    std::vector<char*> args;
    for (std::string& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    std::vector<char*> envp = environmentWithoutDisplay();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (outFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    ProgramRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A program killed by a signal gets 128 plus its number, as in a shell: signal 9 gives
        // 137.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.errors = contentOf(errFile);
    if (!outFile.empty()) {
        run.output = contentOf(outFile);
    }
    return run;
}

// Searches PATH for the program and appends to `output` without clearing it. Returns -1 when the
// pipe or the start fails, or when a signal ended the program.
int runProgram(const std::vector<std::string>& argv, std::string& output) {
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held the write end open, the read loop below would never see the end of
    // the output.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return -1;
    }
    char buf[4096];
    ssize_t n = 0;
    // Reading comes before waitpid: a child blocked on a full pipe would never end.
    while ((n = read(fds[0], buf, sizeof buf)) > 0) {
        output.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t startWithoutDisplay(const std::vector<std::string>& argv, int errFd, rlim_t fileSizeLimit) {
    // Everything the child needs is made before fork: after it, only calls
    // that are safe there.
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp = environmentWithoutDisplay();
    const rlimit limit{fileSizeLimit, fileSizeLimit};
    const pid_t pid = fork();
    if (pid != 0) {
        // This is also the way out when fork fails, with -1. Callers must not pass that to
        // waitForEnd, since waitpid takes -1 as any child.
        return pid;
    }
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull < 0 || dup2(devNull, 1) < 0 || dup2(errFd, 2) < 0) {
        // _exit rather than exit, so that the child neither runs the parent's exit handlers nor
        // flushes its copied stdio buffers.
        _exit(127);
    }
    // Set after fork, the limit binds the child alone and survives execve. By default, a write
    // beyond it raises SIGXFSZ, which waitForEnd reports as a signal.
    if (fileSizeLimit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        _exit(127);
    }
    execve(args[0], args.data(), envp.data());
    // Reached only when execve fails.
    _exit(127);
}

// Waits again when a signal interrupts it; other failures give a default ProgramEnd. A pid can be
// waited for just once, as this reaps it.
ProgramEnd waitForEnd(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return {};
        }
    }
    if (WIFSIGNALED(status)) {
        return {true, WTERMSIG(status)};
    }
    return {false, WEXITSTATUS(status)};
}

}  // namespace convertimg::test
