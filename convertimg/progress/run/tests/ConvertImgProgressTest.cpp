// The real ConvertImg, started as a person or the main window would start it:
// on a pseudo-terminal, with stderr a pipe and no display, and with a display,
// its window's module where the build put it, missing, or unusable.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "convertimg/progress/core/ProgressText.h"
#include "convertimg/testsupport/TestFiles.h"

namespace convertimg {
namespace {

namespace fs = std::filesystem;

// A 24-bit BMP of w x h pixels, written byte by byte.
std::vector<std::uint8_t> bmp(int w, int h) {
    const int stride = (w * 3 + 3) / 4 * 4;
    const std::uint32_t size = 54 + static_cast<std::uint32_t>(stride * h);
    std::vector<std::uint8_t> b;
    auto u16 = [&](std::uint32_t v) {
        b.push_back(v & 0xFF);
        b.push_back((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    b.push_back('B');
    b.push_back('M');
    u32(size);
    u32(0);
    u32(54);
    u32(40);
    u32(static_cast<std::uint32_t>(w));
    u32(static_cast<std::uint32_t>(h));
    u16(1);
    u16(24);
    u32(0);
    u32(static_cast<std::uint32_t>(stride * h));
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < stride; ++x) {
            b.push_back(static_cast<std::uint8_t>(x * 40 + y * 90));
        }
    }
    return b;
}

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

struct Outcome {
    int status = -1;
    bool hung = false;
    std::string err;
    std::chrono::steady_clock::duration took{};
};

// How the program is started: typed in a terminal (a pseudo-terminal of 100
// columns is its controlling terminal and its three streams), typed in one
// with standard error sent to a pipe, or as the main window and desktop
// launchers start it: a session of its own without a terminal, standard input
// and output on /dev/null, standard error a pipe.
enum class Start { Terminal, TerminalStderrRedirected, NoTerminal };

// Called as standard error grows, with the process still running.
using Watch = std::function<void(pid_t, const std::string& err)>;

// Runs program (ConvertImg) with args; env entries "NAME=value" are set, "NAME"
// alone is removed.
Outcome run(const std::string& program, const std::vector<std::string>& args, Start how,
            const std::vector<std::string>& env, const Watch& watch = {}) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> argvStore{program};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStore) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    int readFd = -1;
    int terminalFd = -1;
    int fds[2] = {-1, -1};
    if (how != Start::Terminal && ::pipe(fds) != 0) {
        return {};
    }
    pid_t pid = -1;
    if (how == Start::NoTerminal) {
        pid = ::fork();
    } else {
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 30;
        pid = ::forkpty(&terminalFd, nullptr, nullptr, &size);
    }
    if (pid < 0) {
        return {};
    }
    if (pid == 0) {
        if (how == Start::NoTerminal) {
            ::setsid();
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
        }
        if (how != Start::Terminal) {
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            ::close(fds[1]);
        }
        for (const auto& e : env) {
            const auto eq = e.find('=');
            if (eq == std::string::npos) {
                ::unsetenv(e.c_str());
            } else {
                ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
            }
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (how == Start::Terminal) {
        readFd = terminalFd;
    } else {
        ::close(fds[1]);
        readFd = fds[0];
    }

    // A window left open by mistake would keep it running: give up after a minute.
    Outcome out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        pollfd p{readFd, POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            char buf[4096];
            const ssize_t n = ::read(readFd, buf, sizeof buf);
            if (n <= 0) {
                break;  // EOF, or EIO on the terminal once the program is gone
            }
            out.err.append(buf, static_cast<std::size_t>(n));
            if (watch) {
                watch(pid, out.err);
            }
        } else if (std::chrono::steady_clock::now() > deadline) {
            out.hung = true;
            ::kill(pid, SIGKILL);
            break;
        }
    }
    ::close(readFd);
    if (terminalFd >= 0 && terminalFd != readFd) {
        ::close(terminalFd);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.took = std::chrono::steady_clock::now() - start;
    return out;
}

Outcome run(const std::vector<std::string>& args, Start how, const std::vector<std::string>& env,
            const Watch& watch = {}) {
    return run(CONVERTIMG_EXE, args, how, env, watch);
}

// After a run where everything converted the window stays on screen for
// ProgressWindow's autoCloseDelay (4 s); a run without it ends at once. Only
// builds with windows ask.
[[maybe_unused]] bool windowWasShown(const Outcome& o) {
    return o.took > std::chrono::seconds(3);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

class ConvertImgProgress : public testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root_ / "in");
        fs::create_directories(root_ / "out");
        write(root_ / "in" / "good1.bmp", bmp(3, 2));
        write(root_ / "in" / "good2.bmp", bmp(5, 4));
        write(root_ / "in" / "broken.bmp", {'B', 'M', 0x10, 0, 0, 0, 0, 0});
        write(root_ / "in" / "texte.bmp", {'b', 'o', 'n', 'j', 'o', 'u', 'r', '\n'});
    }

    std::vector<std::string> args() const {
        return {"/tga", (root_ / "in" / "*.bmp").string(), out().string()};
    }
    fs::path out() const { return root_ / "out"; }
    std::string summary() const {
        return "Terminé : 2 convertis, 0 ignoré, 2 échecs. Résultats dans " + out().string();
    }
    // Only the two results, no temporary left behind.
    void expectOnlyResults() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out())) {
            names.push_back(e.path().filename());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"good1.tga", "good2.tga"}));
    }

    test::TempDir scratch_;
    fs::path root_ = scratch_.path();
};

TEST_F(ConvertImgProgress, TerminalShowsALineRewrittenInPlaceThenTheSummary) {
    const Outcome o =
        run(args(), Start::Terminal, {"DISPLAY", "WAYLAND_DISPLAY", "CONVERTIMG_PROGRESS"});
    ASSERT_FALSE(o.hung);
    EXPECT_EQ(o.status, 1) << o.err;
    expectOnlyResults();

    const std::string clear = "\r\x1b[K";
    EXPECT_EQ(o.err.find(clear + "0/4 | "), 0u) << o.err;
    const std::regex progressFrame("^[0-9]+/[0-9]+ \\| ");
    int frames = 0;
    bool brokenNamed = false, texteNamed = false;
    for (const auto& line : linesOf(o.err)) {
        // Frames of the progress line end where the next one or a failure starts.
        std::size_t at = 0;
        for (std::size_t next; (next = line.find(clear, at)) != std::string::npos;) {
            const std::size_t from = next + clear.size();
            const std::size_t end = line.find(clear, from);
            const std::string frame = line.substr(from, end - from);
            // Failure lines and the summary are whole lines that may wrap.
            if (!std::regex_search(frame, progressFrame)) {
                break;
            }
            EXPECT_LT(displayWidth(frame), 100) << frame;
            ++frames;
            at = from;
        }
        const std::string text = line.substr(
            line.rfind(clear) == std::string::npos ? 0 : line.rfind(clear) + clear.size());
        if (text.find("broken.bmp") != std::string::npos && text.find(" | ") == std::string::npos) {
            brokenNamed = true;
        }
        if (text.find("texte.bmp") != std::string::npos && text.find(" | ") == std::string::npos) {
            texteNamed = true;
        }
    }
    EXPECT_GE(frames, 3) << "first frame, one after each failure";
    EXPECT_TRUE(brokenNamed && texteNamed) << o.err;
    const auto lines = linesOf(o.err);
    ASSERT_FALSE(lines.empty());
    // The last frame is cleared before the summary is written over it.
    EXPECT_TRUE(lines.back().ends_with(clear + summary())) << lines.back();
}

TEST_F(ConvertImgProgress, NoTerminalNoDisplayGivesOnlyFailuresAndSummary) {
    const Outcome o =
        run(args(), Start::NoTerminal, {"DISPLAY", "WAYLAND_DISPLAY", "CONVERTIMG_PROGRESS"});
    ASSERT_FALSE(o.hung) << "a window must not open without a display";
    EXPECT_EQ(o.status, 1) << o.err;
    expectOnlyResults();
    EXPECT_EQ(o.err.find('\r'), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find('\x1b'), std::string::npos) << o.err;

    const auto lines = linesOf(o.err);
    ASSERT_EQ(lines.size(), 3u) << o.err;
    int named = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        named += lines[i].find("broken.bmp") != std::string::npos;
        named += lines[i].find("texte.bmp") != std::string::npos;
    }
    EXPECT_EQ(named, 2) << o.err;
    EXPECT_EQ(lines[2], summary());
}

TEST_F(ConvertImgProgress, WindowAfterAGoodRunClosesByItselfWithStatusZero) {
    fs::remove(root_ / "in" / "broken.bmp");
    fs::remove(root_ / "in" / "texte.bmp");
    const Outcome o = run(
        args(), Start::NoTerminal,
        {"DISPLAY=:9999", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen", "CONVERTIMG_PROGRESS"});
    ASSERT_FALSE(o.hung) << "the window closes itself when everything converted";
    EXPECT_EQ(o.status, 0) << o.err;
    expectOnlyResults();
    EXPECT_NE(o.err.find("Terminé : 2 convertis, 0 ignoré, 0 échec."), std::string::npos) << o.err;
#ifdef CONVERTIMG_WINDOW_MODULE_FROM_BIN
    EXPECT_TRUE(windowWasShown(o)) << "the module was not found beside the built program";
#endif
}

// Where the window shows, with a display that answers (offscreen stands for
// one): never when a terminal is near, whatever is redirected, unless asked.
struct WhereCase {
    const char* name;
    Start how;
    const char* asked;  // CONVERTIMG_PROGRESS, nullptr when unset
    bool window;
    bool progressLine;  // the terminal's line rewritten in place
};

void PrintTo(const WhereCase& c, std::ostream* out) {
    *out << c.name;
}

class WhereTheWindowShows : public ConvertImgProgress,
                            public testing::WithParamInterface<WhereCase> {};

TEST_P(WhereTheWindowShows, OnlyWhereNoTerminalIsNearOrWhenAsked) {
#ifndef CONVERTIMG_WINDOW_MODULE_FROM_BIN
    GTEST_SKIP() << "built without windows";
#else
    const WhereCase& c = GetParam();
    fs::remove(root_ / "in" / "broken.bmp");
    fs::remove(root_ / "in" / "texte.bmp");
    std::vector<std::string> env{"DISPLAY=:9999", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen",
                                 "CONVERTIMG_PROGRESS"};
    if (c.asked) {
        env.back() = std::string("CONVERTIMG_PROGRESS=") + c.asked;
    }
    const Outcome o = run(args(), c.how, env);
    ASSERT_FALSE(o.hung) << o.err;
    EXPECT_EQ(o.status, 0) << o.err;
    expectOnlyResults();
    EXPECT_EQ(windowWasShown(o), c.window) << o.err;
    EXPECT_EQ(o.err.find("\r\x1b[K") != std::string::npos, c.progressLine) << o.err;
    EXPECT_NE(o.err.find("Terminé : 2 convertis, 0 ignoré, 0 échec."), std::string::npos) << o.err;
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhereTheWindowShows,
    testing::Values(
        WhereCase{"Terminal", Start::Terminal, nullptr, false, true},
        WhereCase{"TerminalStderrToAPipe", Start::TerminalStderrRedirected, nullptr, false, false},
        WhereCase{"NoTerminal", Start::NoTerminal, nullptr, true, false},
        WhereCase{"NoTerminalNoneAsked", Start::NoTerminal, "none", false, false},
        WhereCase{"NoTerminalTerminalAsked", Start::NoTerminal, "terminal", false, true},
        WhereCase{"TerminalWindowAsked", Start::TerminalStderrRedirected, "window", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The command of a script typed in a terminal, "ConvertImg ... 2>erreurs.txt"
// with a display: failures do not make it wait for anyone.
TEST_F(ConvertImgProgress, TypedWithStderrRedirectedFailuresNeverWait) {
    const Outcome o = run(
        args(), Start::TerminalStderrRedirected,
        {"DISPLAY=:9999", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen", "CONVERTIMG_PROGRESS"});
    ASSERT_FALSE(o.hung) << "waited for a window to be closed";
    EXPECT_EQ(o.status, 1) << o.err;
    expectOnlyResults();
    EXPECT_EQ(linesOf(o.err).back(), summary());
}

TEST_F(ConvertImgProgress, AnUnknownProgressValueIsSaidAndIgnored) {
    const Outcome o = run(args(), Start::NoTerminal,
                          {"DISPLAY", "WAYLAND_DISPLAY", "CONVERTIMG_PROGRESS=fenêtre"});
    ASSERT_FALSE(o.hung);
    EXPECT_EQ(o.status, 1) << o.err;
    const auto lines = linesOf(o.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(),
              "ConvertImg : CONVERTIMG_PROGRESS=fenêtre ignoré (window, terminal ou none)");
    EXPECT_EQ(lines.back(), summary());
}

// A window that shows failures waits for "Fermer"; one stop signal ends the
// program all the same, as that signal would.
class SignalWithTheWindowOpen : public ConvertImgProgress,
                                public testing::WithParamInterface<int> {};

TEST_P(SignalWithTheWindowOpen, EndsTheProgramAtOnce) {
#ifndef CONVERTIMG_WINDOW_MODULE_FROM_BIN
    GTEST_SKIP() << "built without windows";
#else
    bool sent = false;
    const Outcome o = run(args(), Start::NoTerminal,
                          {"DISPLAY=:9999", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen",
                           "CONVERTIMG_PROGRESS=window"},
                          [&](pid_t pid, const std::string& err) {
                              if (sent || err.find("Terminé") == std::string::npos) {
                                  return;
                              }
                              sent = true;
                              ::kill(pid, GetParam());
                          });
    ASSERT_TRUE(sent) << o.err;
    ASSERT_FALSE(o.hung) << "the window kept the program";
    EXPECT_EQ(o.status, 128 + GetParam()) << o.err;
    expectOnlyResults();
#endif
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWithTheWindowOpen, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// ConvertImg copied into a scratch tree, its window's module where the
// program looks for it (the same path from bin/ as built and installed):
// absent, a file that is no module, or the built one; the program started
// from its folder or through a link from elsewhere (beside which the module is
// not looked for).
enum class ModuleFile { Absent, NotAModule, Built, BuiltBesideTheLinkOnly };
enum class Shown { Window, Plain, LineThenPlain };

struct ModuleCase {
    const char* name;
    ModuleFile module;
    bool throughLink;
    bool displayAnswers;  // offscreen stands for a display that answers
    Shown shown;
};

void PrintTo(const ModuleCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowModule : public ConvertImgProgress, public testing::WithParamInterface<ModuleCase> {};

TEST_P(WindowModule, WindowOnlyFromAUsableModuleElseThePlainSummary) {
#ifndef CONVERTIMG_WINDOW_MODULE_FROM_BIN
    GTEST_SKIP() << "built without windows";
#else
    const ModuleCase& c = GetParam();
    fs::remove(root_ / "in" / "broken.bmp");
    fs::remove(root_ / "in" / "texte.bmp");
    const fs::path program = root_ / "tree" / "bin" / "ConvertImg";
    fs::create_directories(program.parent_path());
    fs::copy_file(CONVERTIMG_EXE, program);
    fs::path started = program;
    if (c.throughLink) {
        started = root_ / "elsewhere" / "bin" / "ConvertImg";
        fs::create_directories(started.parent_path());
        fs::create_symlink(program, started);
    }
    const auto moduleBeside = [](const fs::path& p) {
        return (p.parent_path() / CONVERTIMG_WINDOW_MODULE_FROM_BIN).lexically_normal();
    };
    const fs::path module = moduleBeside(program);
    const fs::path placed =
        moduleBeside(c.module == ModuleFile::BuiltBesideTheLinkOnly ? started : program);
    fs::create_directories(placed.parent_path());
    if (c.module == ModuleFile::NotAModule) {
        write(placed, {'n', 'o', 'n', '\n'});
    }
    if (c.module == ModuleFile::Built || c.module == ModuleFile::BuiltBesideTheLinkOnly) {
        fs::create_symlink(CONVERTIMG_WINDOW_MODULE_BUILT, placed);
    }

    std::vector<std::string> env{"DISPLAY=:9999", "WAYLAND_DISPLAY", "CONVERTIMG_PROGRESS",
                                 "QT_QPA_PLATFORM"};
    if (c.displayAnswers) {
        env.back() = "QT_QPA_PLATFORM=offscreen";
    }
    const Outcome o = run(started, args(), Start::NoTerminal, env);
    ASSERT_FALSE(o.hung) << o.err;
    EXPECT_EQ(o.status, 0) << o.err;
    expectOnlyResults();
    EXPECT_EQ(windowWasShown(o), c.shown == Shown::Window) << o.err;
    const std::string summary =
        "Terminé : 2 convertis, 0 ignoré, 0 échec. Résultats dans " + out().string();
    std::vector<std::string> plain{summary};
    if (c.shown == Shown::LineThenPlain) {
        plain.insert(plain.begin(), "ConvertImg : pas de fenêtre de progression, le module " +
                                        module.string() + " ne se charge pas");
    }
    if (c.shown == Shown::Window) {
        // Qt may add lines of its own; the run is told once, by one summary.
        std::vector<std::string> ours;
        for (const auto& line : linesOf(o.err)) {
            if (line.starts_with("ConvertImg") || line.starts_with("Terminé")) {
                ours.push_back(line);
            }
        }
        EXPECT_EQ(ours, plain) << o.err;
    } else {
        EXPECT_EQ(linesOf(o.err), plain);
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowModule,
    testing::Values(
        ModuleCase{"Built", ModuleFile::Built, false, true, Shown::Window},
        ModuleCase{"BuiltThroughALink", ModuleFile::Built, true, true, Shown::Window},
        ModuleCase{"BuiltNoDisplayAnswers", ModuleFile::Built, false, false, Shown::Plain},
        ModuleCase{"Absent", ModuleFile::Absent, false, true, Shown::Plain},
        ModuleCase{"BesideTheLinkOnly", ModuleFile::BuiltBesideTheLinkOnly, true, true,
                   Shown::Plain},
        ModuleCase{"NotAModule", ModuleFile::NotAModule, false, true, Shown::LineThenPlain}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace convertimg
