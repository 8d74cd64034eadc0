// The real ConvertImg as schedulers, services and scripts start it: with
// standard descriptors closed, on fewer CPUs, with CONVERTIMG_THREADS, and
// given sources that are not there.
#include <cstring>
#include <fstream>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "convertimg/batch/tests/BatchTestSupport.h"
#include "convertimg/testsupport/ProgramRun.h"
#include "convertimg/testsupport/TestFiles.h"

extern char** environ;

namespace convertimg::test {
namespace {

// ConvertImg through `sh -c`, so that a test says in shell words how it is
// started: `before` and `after` its words ("exec taskset -c 0", "2>&-"). No
// display, and CONVERTIMG_THREADS only as `extraEnvironment` gives it.
class StartedProgram {
  public:
    StartedProgram(const std::string& before, const std::string& after,
                   const std::vector<std::string>& arguments, const fs::path& errFile,
                   std::vector<std::string> extraEnvironment = {})
        : environment_(std::move(extraEnvironment)) {
        for (char** e = environ; *e; ++e) {
            if (!std::string_view(*e).starts_with("DISPLAY=") &&
                !std::string_view(*e).starts_with("WAYLAND_DISPLAY=") &&
                !std::string_view(*e).starts_with("CONVERTIMG_THREADS=")) {
                environment_.emplace_back(*e);
            }
        }
        std::vector<std::string> argv = {"/bin/sh", "-c", before + " \"$0\" \"$@\" " + after,
                                         CONVERTIMG_EXE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (std::string& a : argv) {
            args.push_back(a.data());
        }
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : environment_) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
    ~StartedProgram() { wait(); }

    // Its threads ever seen named ConvertImg (its workers; those that place
    // the results are born with a name of their own, which a worker wears
    // only for the instant it starts one), looked at from outside through
    // /proc until it ends; then its exit status.
    int workersUntilEnd(int& status) {
        std::set<std::string> workers;  // thread ids
        while (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0) {
            readWorkers(workers);
            ::usleep(200);
        }
        pid_ = -1;
        return static_cast<int>(workers.size());
    }
    int wait() {
        int status = 0;
        if (pid_ > 0) {
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        return status;
    }

  private:
    void readWorkers(std::set<std::string>& workers) const {
        const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
        DIR* dir = ::opendir(tasks.c_str());
        if (!dir) {
            return;
        }
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
            if (std::string name; std::getline(comm, name) && name == "ConvertImg") {
                workers.insert(entry->d_name);
            }
        }
        ::closedir(dir);
    }

    std::vector<std::string> environment_;
    pid_t pid_ = -1;
};

// ThreadSanitizer starts a thread of its own with the program's first
// thread, under the name its creator wears at that instant: the workers' one,
// or the placers' one when a placer comes first. It may count or not.
#if defined(__SANITIZE_THREAD__)
constexpr int kRuntimeThreads = 1;
#else
constexpr int kRuntimeThreads = 0;
#endif

int exitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class ProgramSurroundings : public ScratchFolder {
  protected:
    fs::path errFile() const { return root / "stderr.txt"; }
};

// A descriptor left closed would be the first one a file opens: the failure
// line of the damaged source would land in a result.
TEST_F(ProgramSurroundings, ClosedStandardDescriptorsTakeNoResultsBytes) {
    for (int i = 0; i < 6; ++i) {
        writeBmp(in / ("good" + std::to_string(i) + ".bmp"), 40, 30, i);
    }
    std::string cut = contentOf(in / "good0.bmp");
    cut.resize(cut.size() / 2);
    writeText(in / "cut.bmp", cut);
    for (const char* closing : {"2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closing);
        fs::remove_all(out);
        StartedProgram program("exec", closing,
                               {"/png", "/R", (in / "*.bmp").string(), out.string()}, errFile());
        EXPECT_EQ(exitStatus(program.wait()), 1);
        const std::vector<std::string> names = namesIn(out);
        ASSERT_EQ(names.size(), 6u);
        for (const std::string& name : names) {
            const std::string bytes = contentOf(out / name);
            EXPECT_EQ(bytes.find("Échec"), std::string::npos) << name;
            EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
            EXPECT_EQ(decodeFile(out / name).width, 40) << name;
        }
    }
}

// Missing or unreadable, a source is a failure whether its result exists or
// not, with or without /R; an existing result stays as it was.
TEST_F(ProgramSurroundings, ASourceThatCannotBeReadFailsEvenWhereItsResultExists) {
    writeBmp(in / "a.bmp", 3, 3, 1);
    fs::create_directory(in / "folder.bmp");
    struct Case {
        const char* name;
        fs::path source;
        bool resultExists;
        bool replace;
        const char* reason;
    };
    const Case cases[] = {
        {"missing, result kept", in / "none.bmp", true, false, "fichier ou dossier introuvable"},
        {"missing, result replaced", in / "none.bmp", true, true, "fichier ou dossier introuvable"},
        {"missing, no result", in / "none.bmp", false, false, "fichier ou dossier introuvable"},
        {"a folder, result kept", in / "folder.bmp", true, false, "c'est un dossier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        fs::create_directories(out);
        const fs::path result = out / (c.source.stem().string() + ".tga");
        if (c.resultExists) {
            writeText(result, "EARLIER");
        }
        std::vector<std::string> arguments = {"/tga", c.source.string(), out.string()};
        if (c.replace) {
            arguments.insert(arguments.begin() + 1, "/R");
        }
        arguments.insert(arguments.begin(), CONVERTIMG_EXE);
        const ProgramRun r = runWithoutDisplay(arguments, errFile());
        EXPECT_EQ(r.status, 1) << r.errors;
        const auto lines = r.errorLines();
        ASSERT_EQ(lines.size(), 2u) << r.errors;  // the failure, then the summary
        EXPECT_EQ(lines[0], "Échec de la conversion de " + c.source.string() +
                                " : lecture impossible : " + c.reason);
        EXPECT_NE(lines[1].find("0 ignoré, 1 échec"), std::string::npos) << lines[1];
        EXPECT_EQ(contentOf(result), c.resultExists ? "EARLIER" : "");
        EXPECT_EQ(namesIn(out).size(), c.resultExists ? 1u : 0u);
    }
}

// Workers follow the CPUs the process may use, and CONVERTIMG_THREADS over
// them; counted from outside while the run goes.
TEST_F(ProgramSurroundings, WorkersFollowTheCpusGivenAndTheVariable) {
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    int firstTwo[2] = {-1, -1};
    for (int cpu = 0, found = 0; cpu < CPU_SETSIZE && found < 2; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            firstTwo[found++] = cpu;
        }
    }
    if (firstTwo[1] < 0) {
        GTEST_SKIP() << "one CPU only";
    }
    const std::string one = std::to_string(firstTwo[0]);
    const std::string two = one + "," + std::to_string(firstTwo[1]);
    // Enough work for every worker to be there a while.
    for (int i = 0; i < 8; ++i) {
        writeBmp(in / ("p" + std::to_string(i) + ".bmp"), 900, 700, i);
    }
    struct Case {
        const char* name;
        std::string start;
        std::vector<std::string> environment;
        int workers;
    };
    const Case cases[] = {
        {"one CPU", "exec taskset -c " + one, {}, 1},
        {"two CPUs", "exec taskset -c " + two, {}, 2},
        {"the variable", "exec", {"CONVERTIMG_THREADS=3"}, 3},
        {"the variable over the CPUs", "exec taskset -c " + one, {"CONVERTIMG_THREADS=2"}, 2},
        {"an empty variable", "exec taskset -c " + two, {"CONVERTIMG_THREADS="}, 2},
        {"a variable ignored", "exec taskset -c " + one, {"CONVERTIMG_THREADS=many"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartedProgram program(c.start, "", {"/png", "/R", (in / "*.bmp").string(), out.string()},
                               errFile(), c.environment);
        int status = 0;
        const int seen = program.workersUntilEnd(status);
        EXPECT_GE(seen, c.workers);
        EXPECT_LE(seen, c.workers + kRuntimeThreads);
        EXPECT_EQ(exitStatus(status), 0) << contentOf(errFile());
        EXPECT_EQ(namesIn(out).size(), 8u);
        fs::remove_all(out);
    }
}

// Under an address-space limit (`ulimit -v`) the files wait their turn and
// all convert, each fitting alone: the allocator's arenas and the threads'
// stacks, which reserve address space without using memory, are counted and
// kept small (a run of 15 workers reserved 1.8 GB for 0.55 GB it used).
TEST_F(ProgramSurroundings, UnderAnAddressSpaceLimitFilesWaitTheirTurn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
#endif
    for (int i = 0; i < 8; ++i) {
        writeBmp(in / ("p" + std::to_string(i) + ".bmp"), 1500, 1500, i);
    }
    for (const std::vector<std::string>& threads :
         {std::vector<std::string>{}, std::vector<std::string>{"CONVERTIMG_THREADS=16"}}) {
        SCOPED_TRACE(threads.empty() ? "as many as the CPUs" : threads[0]);
        fs::remove_all(out);
        // About 195 MiB: the program and its libraries, then room for a few
        // 6.75 MB images at once.
        StartedProgram program("ulimit -v 200000 && exec", "",
                               {"/png", (in / "*.bmp").string(), out.string()}, errFile(), threads);
        EXPECT_EQ(exitStatus(program.wait()), 0) << contentOf(errFile());
        const std::vector<std::string> names = namesIn(out);
        EXPECT_EQ(names.size(), 8u) << contentOf(errFile());
        for (const std::string& name : names) {
            EXPECT_EQ(decodeFile(out / name).width, 1500);
        }
    }
}

// Said in one line before the run, which goes on as without it.
TEST_F(ProgramSurroundings, AVariableThatIsNoCountIsIgnoredWithALine) {
    writeBmp(in / "a.bmp", 3, 3, 1);
    for (const char* value : {"0", "abc", " 3", "1025", "99999999999999999999"}) {
        SCOPED_TRACE(value);
        fs::remove_all(out);
        StartedProgram program("exec", "", {"/png", (in / "a.bmp").string(), out.string()},
                               errFile(), {std::string("CONVERTIMG_THREADS=") + value});
        EXPECT_EQ(exitStatus(program.wait()), 0);
        const std::string errors = contentOf(errFile());
        EXPECT_TRUE(errors.starts_with(std::string("ConvertImg : CONVERTIMG_THREADS=") + value +
                                       " ignoré (un nombre de 1 à 1024)\n"))
            << errors;
        EXPECT_EQ(namesIn(out), (std::vector<std::string>{"a.png"}));
    }
}

}  // namespace
}  // namespace convertimg::test
