// ConvertImg under faults, as a real process: signals, closed pipes, a file
// size limit, a full disk, what a killed run leaves behind, and names that
// match a pattern without being files. Whatever happens, no temporary file
// stays and every result there is complete.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "convertimg/batch/TemporaryName.h"
#include "convertimg/batch/tests/BatchTestSupport.h"
#include "convertimg/testsupport/ProgramRun.h"

namespace convertimg::test {
namespace {

using namespace std::chrono_literals;

// A 24-bit BMP of noise: slow to reduce to a GIF palette with dither, so that
// a signal finds its conversion in progress.
void writeNoiseBmp(const fs::path& path, int side, unsigned seed) {
    const std::uint32_t stride = static_cast<std::uint32_t>(side) * 3;  // side % 4 == 0
    const std::uint32_t size = 54 + stride * static_cast<std::uint32_t>(side);
    std::string b(54, '\0');
    auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) {
            b[at + static_cast<std::size_t>(k)] = static_cast<char>(v >> (8 * k));
        }
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, size, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(side), 4);
    put(22, static_cast<std::uint32_t>(side), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    std::mt19937 noise(seed);
    b.resize(size);
    for (std::size_t i = 54; i < size; i += 4) {
        const std::uint32_t v = noise();
        for (std::size_t k = 0; k < 4 && i + k < size; ++k) {
            b[i + k] = static_cast<char>(v >> (8 * k));
        }
    }
    writeText(path, b);
}

std::vector<std::string> temporariesIn(const fs::path& folder) {
    std::vector<std::string> found;
    for (const std::string& name : namesIn(folder)) {
        if (name.ends_with(".tmp")) {
            found.push_back(name);
        }
    }
    return found;
}

bool waitForTemporary(const fs::path& folder, pid_t pid) {
    for (int i = 0; i < 20000; ++i) {
        if (!temporariesIn(folder).empty()) {
            return true;
        }
        if (waitpid(pid, nullptr, WNOHANG) != 0) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

class ProgramFaults : public ScratchFolder {
  protected:
    // Starts ConvertImg with standard error in a file of the scratch folder.
    pid_t start(std::vector<std::string> arguments, rlim_t fileSizeLimit = RLIM_INFINITY) {
        arguments.insert(arguments.begin(), CONVERTIMG_EXE);
        const int err = ::open((root / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t pid = startWithoutDisplay(arguments, err, fileSizeLimit);
        ::close(err);
        return pid;
    }
    std::string errors() const { return contentOf(root / "stderr.txt"); }
    std::string pattern(const char* glob) const { return (in / glob).string(); }

    // Every result present decodes whole: none was left half-written.
    void expectOnlyCompleteResults(int side) const {
        for (const std::string& name : namesIn(out)) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(name.ends_with(".tmp"));
            EXPECT_EQ(decodeFile(out / name).width, side);
        }
    }
};

struct StopSignalCase {
    const char* name;
    int signal;
};

void PrintTo(const StopSignalCase& c, std::ostream* os) {
    *os << c.name;
}

class StopBySignal : public ProgramFaults, public ::testing::WithParamInterface<StopSignalCase> {};

// The run stops at the next row of the files in progress, removes their
// temporary files, says so and exits as a shell reports that signal.
TEST_P(StopBySignal, StopsMidFileSaysAnnuleAndLeavesNoTemporary) {
    writeNoiseBmp(in / "big.bmp", 2400, 1);
    const pid_t pid = start({"/gif", "/Dither", pattern("*.bmp"), out.string()});
    ASSERT_TRUE(waitForTemporary(out, pid)) << errors();
    ASSERT_EQ(::kill(pid, GetParam().signal), 0);
    const ProgramEnd end = waitForEnd(pid);
    EXPECT_FALSE(end.signalled);
    EXPECT_EQ(end.code, 128 + GetParam().signal) << errors();
    EXPECT_NE(errors().find("Annulé : 0 converti, 0 ignoré, 0 échec, 1 non traité. Résultats dans"),
              std::string::npos)
        << errors();
    EXPECT_TRUE(namesIn(out).empty()) << "the one file was abandoned, not finished";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopBySignal,
                         ::testing::Values(StopSignalCase{"SIGINT", SIGINT},
                                           StopSignalCase{"SIGTERM", SIGTERM},
                                           StopSignalCase{"SIGHUP", SIGHUP},
                                           StopSignalCase{"SIGQUIT", SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second signal does not wait for the workers: the temporary files go at
// once and the program ends as that signal would.
TEST_F(ProgramFaults, ASecondSignalRemovesTheTemporariesAndEndsAtOnce) {
    for (unsigned i = 0; i < 3; ++i) {
        writeNoiseBmp(in / ("n" + std::to_string(i) + ".bmp"), 1600, i);
    }
    const pid_t pid = start({"/gif", "/Dither", pattern("*.bmp"), out.string()});
    ASSERT_TRUE(waitForTemporary(out, pid)) << errors();
    // Two different signals are both delivered, in either order and maybe at
    // once on two threads: the one that comes second ends the program.
    ::kill(pid, SIGINT);
    ::kill(pid, SIGTERM);
    const ProgramEnd end = waitForEnd(pid);
    EXPECT_TRUE(end.signalled) << "exited " << end.code << ": " << errors();
    EXPECT_TRUE(end.code == SIGINT || end.code == SIGTERM) << end.code;
    EXPECT_EQ(temporariesIn(out), std::vector<std::string>{});
    expectOnlyCompleteResults(1600);
}

// A closed standard error silences the program, nothing more: every file is
// still converted and the status still counts the failure it could not tell.
TEST_F(ProgramFaults, AClosedOutputStopsTheTalkNotTheWork) {
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
        writeBmp(in / name, 40, 30, 1);
    }
    writeText(in / "bad.bmp", "BM not really");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::vector<std::string> argv{CONVERTIMG_EXE, "/png", pattern("*.bmp"), out.string()};
    const pid_t pid = startWithoutDisplay(argv, fds[1]);
    ::close(fds[1]);
    ::close(fds[0]);  // before it writes anything: its first line meets EPIPE
    const ProgramEnd end = waitForEnd(pid);
    EXPECT_FALSE(end.signalled) << "killed by signal " << end.code;
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
}

// SIGKILL leaves the temporary files of the files in progress; the next run
// into that folder removes them, and nothing else.
TEST_F(ProgramFaults, TheNextRunRemovesWhatAKilledRunLeft) {
    writeNoiseBmp(in / "big.bmp", 2000, 3);
    const pid_t pid = start({"/gif", "/Dither", pattern("*.bmp"), out.string()});
    ASSERT_TRUE(waitForTemporary(out, pid)) << errors();
    ::kill(pid, SIGKILL);
    waitForEnd(pid);
    const auto left = temporariesIn(out);
    ASSERT_EQ(left.size(), 1u);

    // Beside it: a name of ours held by a live writer, one of ours written
    // after the run starts, names that only look like ours, and a link.
    const fs::path held = out / ".held.png.Ab12Cd.tmp";
    writeText(held, "held");
    const int lock = ::open(held.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const fs::path future = out / ".future.jpg.Zz99Zz.tmp";
    writeText(future, "future");
    const auto later = fs::file_time_type::clock::now() + std::chrono::hours(1);
    fs::last_write_time(future, later);
    const std::vector<std::string> notOurs{".notes.txt.Ab12Cd.tmp", ".a.png.short.tmp",
                                           "a.png.Ab12Cd.tmp", ".a.png.Ab12Cd.tmp.bak"};
    for (const std::string& name : notOurs) {
        writeText(out / name, name);
    }
    fs::create_symlink(in / "big.bmp", out / ".link.png.Ab12Cd.tmp");

    writeBmp(in / "small.bmp", 8, 8, 2);
    ProgramRun r = runWithoutDisplay(
        {CONVERTIMG_EXE, "/png", (in / "small.bmp").string(), out.string()}, root / "err2.txt");
    EXPECT_EQ(r.status, 0) << r.errors;
    std::vector<std::string> expected{".a.png.Ab12Cd.tmp.bak", ".future.jpg.Zz99Zz.tmp",
                                      ".held.png.Ab12Cd.tmp",  ".link.png.Ab12Cd.tmp",
                                      ".notes.txt.Ab12Cd.tmp", ".a.png.short.tmp",
                                      "a.png.Ab12Cd.tmp",      "small.png"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(out), expected);
    ::close(lock);
}

// A pattern never takes a temporary file of ours as a source, even one that
// holds a whole image and matches.
TEST_F(ProgramFaults, APatternNeverTakesOurTemporaryFiles) {
    writeBmp(in / "a.bmp", 4, 4, 1);
    writeBmp(in / ".b.bmp.Ab12Cd.tmp", 4, 4, 2);
    ProgramRun r =
        runWithoutDisplay({CONVERTIMG_EXE, "/png", pattern("*"), out.string()}, root / "err.txt");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"a.png"}));
    r = runWithoutDisplay({CONVERTIMG_EXE, "/png", pattern("*.tmp"), out.string()},
                          root / "err.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("aucun fichier ne correspond à ce motif"), std::string::npos)
        << r.errors;
}

// What matches a pattern without being a file is reported, one French line
// each, as it would be named alone; the files beside it are converted.
TEST_F(ProgramFaults, APatternReportsFoldersAndBrokenLinks) {
    writeBmp(in / "good.bmp", 4, 4, 1);
    fs::create_directory(in / "folder.bmp");
    fs::create_symlink(in / "missing.bmp", in / "dangling.bmp");
    fs::create_symlink(in / "loop.bmp", in / "loop.bmp");
    const ProgramRun r = runWithoutDisplay({CONVERTIMG_EXE, "/png", pattern("*.bmp"), out.string()},
                                           root / "err.txt");
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> lines = r.errorLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "Terminé : 1 converti, 0 ignoré, 3 échecs. Résultats dans " + out.string());
    lines.pop_back();
    std::sort(lines.begin(), lines.end());  // the workers finish in any order
    const std::string prefix = "Échec de la conversion de " + in.string() + "/";
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  prefix + "dangling.bmp : lecture impossible : fichier ou dossier introuvable",
                  prefix + "folder.bmp : lecture impossible : c'est un dossier",
                  prefix + "loop.bmp : lecture impossible : trop de niveaux de liens symboliques"}))
        << r.errors;
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"good.png"}));
}

// A named pipe that matches is refused at once, without waiting for a writer
// that never comes, and the files beside it are converted.
TEST_F(ProgramFaults, APatternRefusesANamedPipeWithoutWaiting) {
    writeBmp(in / "good.bmp", 4, 4, 1);
    ASSERT_EQ(::mkfifo((in / "pipe.bmp").c_str(), 0600), 0);
    const ProgramRun r = runWithoutDisplay({CONVERTIMG_EXE, "/png", pattern("*.bmp"), out.string()},
                                           root / "err.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errorLines(),
              (std::vector<std::string>{
                  "Échec de la conversion de " + (in / "pipe.bmp").string() +
                      " : lecture impossible : ce n'est pas un fichier ordinaire",
                  "Terminé : 1 converti, 0 ignoré, 1 échec. Résultats dans " + out.string()}));
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"good.png"}));
}

// Writes that fail part way, as on a full disk: the failure names the result
// (never our temporary file) with the system's reason in French, and nothing
// of it is left. A file size limit makes the failure without a full disk.
struct WriteCase {
    const char* format;
    const char* extension;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.format;
}

class FailedWrite : public ProgramFaults, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(FailedWrite, NamesTheResultAndLeavesNothing) {
    writeNoiseBmp(in / "photo.bmp", 400, 5);  // every format writes more than the limit
    const pid_t pid = start({GetParam().format, pattern("*.bmp"), out.string()}, 20000);
    const ProgramEnd end = waitForEnd(pid);
    EXPECT_FALSE(end.signalled) << "killed by signal " << end.code;
    EXPECT_EQ(end.code, 1) << errors();
    const std::string result = (out / "photo").string() + GetParam().extension;
    EXPECT_NE(errors().find("Échec de la conversion de " + (in / "photo.bmp").string() +
                            " : écriture impossible : " + result + " : fichier trop gros\n"),
              std::string::npos)
        << errors();
    EXPECT_EQ(errors().find(".tmp"), std::string::npos) << errors();
    EXPECT_TRUE(namesIn(out).empty());
}

INSTANTIATE_TEST_SUITE_P(Encoders, FailedWrite,
                         ::testing::Values(WriteCase{"/bmp", ".bmp"}, WriteCase{"/pcx", ".pcx"},
                                           WriteCase{"/tgaRle", ".tga"}, WriteCase{"/gif", ".gif"},
                                           WriteCase{"/jpg", ".jpg"}, WriteCase{"/tifLZW", ".tif"},
                                           WriteCase{"/png", ".png"}),
                         [](const auto& info) { return std::string(info.param.format + 1); });

// How a run on a small tmpfs ended, and what it left there.
struct SmallDiskRun {
    bool mounted = false;
    ProgramEnd end;
    std::string left;  // the names in the result folder, one a line
};

// Runs ConvertImg with the result folder on a tmpfs of `size` bytes, in a
// mount namespace of a child of the test, so that nothing stays mounted;
// `before` fills the disk first (in the child). Not mounted where mounting
// is not allowed.
SmallDiskRun runOnSmallDisk(const char* size, const fs::path& out, const fs::path& errors,
                            const std::vector<std::string>& argv,
                            const std::function<void()>& before = {}) {
    int report[2];
    if (::pipe(report) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child < 0) {
        return {};
    }
    if (child == 0) {
        ::close(report[0]);
        const std::string options = std::string("size=") + size;
        const bool mounted = ::unshare(CLONE_NEWNS) == 0 &&
                             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                             ::mount("tmpfs", out.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted) {
            _exit(77);
        }
        if (before) {
            before();
        }
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t run = startWithoutDisplay(argv, err);
        const ProgramEnd end = waitForEnd(run);
        std::string left;
        for (const std::string& name : namesIn(out)) {
            left += name + "\n";
        }
        (void)!::write(report[1], left.data(), left.size());
        _exit(end.signalled ? 100 : end.code);
    }
    ::close(report[1]);
    SmallDiskRun r;
    char buffer[256];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        r.left.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    r.end = waitForEnd(child);
    r.mounted = r.end.signalled || r.end.code != 77;
    return r;
}

// The same on a real full disk.
TEST_F(ProgramFaults, AFullDiskNamesTheResultAndLeavesNothing) {
    writeNoiseBmp(in / "photo.bmp", 400, 6);
    const SmallDiskRun r = runOnSmallDisk("64k", out, root / "stderr.txt",
                                          {CONVERTIMG_EXE, "/bmp", pattern("*.bmp"), out.string()});
    if (!r.mounted) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    EXPECT_EQ(r.end.code, 1) << errors();
    EXPECT_NE(errors().find(" : écriture impossible : " + (out / "photo.bmp").string() +
                            " : plus de place sur le disque\n"),
              std::string::npos)
        << errors();
    EXPECT_EQ(r.left, "") << "left on the full disk";
}

// A disk with room for each result alone, beside the earlier ones it
// replaces, but not for all written at once: the files that lacked space are
// tried again alone once the others are placed, and every one converts.
TEST_F(ProgramFaults, ANearlyFullDiskFailsOnlyWhatCannotFit) {
    constexpr int kFiles = 4;
    constexpr int kSide = 400;  // each BMP result 480 054 bytes
    for (int i = 0; i < kFiles; ++i) {
        writeNoiseBmp(in / ("p" + std::to_string(i) + ".bmp"), kSide, static_cast<unsigned>(i));
    }
    const fs::path earlier = root / "earlier.bmp";
    writeNoiseBmp(earlier, kSide, 99);
    // Four earlier results and one new at a time fit in 2.5 MB; eight do not.
    const SmallDiskRun r =
        runOnSmallDisk("2500k", out, root / "stderr.txt",
                       {CONVERTIMG_EXE, "/bmp", "/R", pattern("*.bmp"), out.string()}, [&] {
                           for (int i = 0; i < kFiles; ++i) {
                               fs::copy_file(earlier, out / ("p" + std::to_string(i) + ".bmp"));
                           }
                       });
    if (!r.mounted) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    EXPECT_FALSE(r.end.signalled);
    EXPECT_EQ(r.end.code, 0) << errors();
    EXPECT_EQ(errors(),
              "Terminé : 4 convertis, 0 ignoré, 0 échec. Résultats dans " + out.string() + "\n");
    EXPECT_EQ(r.left, "p0.bmp\np1.bmp\np2.bmp\np3.bmp\n");
}

}  // namespace
}  // namespace convertimg::test
