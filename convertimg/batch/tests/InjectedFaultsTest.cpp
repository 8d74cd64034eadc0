// ConvertImg /R over earlier results, with each call that writes or places a
// result failing in turn (FaultInjection.cpp, loaded with LD_PRELOAD), or the
// process killed there, and killed at random moments: every earlier result
// stays whole unless the new one took its place whole, no temporary file
// stays, the sources are untouched, and a failure is one French line.
#include <chrono>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include "convertimg/batch/TemporaryName.h"
#include "convertimg/batch/tests/BatchTestSupport.h"
#include "convertimg/testsupport/ProgramRun.h"

namespace convertimg::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;  // by file name

Files filesIn(const fs::path& folder) {
    Files files;
    for (const std::string& name : namesIn(folder)) {
        files[name] = readFile(folder / name);
    }
    return files;
}

void restore(const fs::path& folder, const Files& files) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& [name, bytes] : files) {
        writeFile(folder / name, bytes);
    }
}

// The faults the preloaded library is told of, for the runs started meanwhile.
class Faults {
  public:
    Faults(const std::string& call, long at, bool kill) {
        ::setenv("LD_PRELOAD", CONVIMG_FAULT_LIBRARY, 1);
        ::setenv("CONVIMG_FAULT_CALL", call.c_str(), 1);
        ::setenv("CONVIMG_FAULT_AT", std::to_string(at).c_str(), 1);
        if (kill) {
            ::setenv("CONVIMG_FAULT_KILL", "1", 1);
        }
    }
    explicit Faults(const fs::path& counts) : Faults("", 0, false) {
        ::setenv("CONVIMG_FAULT_COUNTS", counts.c_str(), 1);
    }
    // The call waits, then runs; every call counted.
    Faults(const std::string& call, long at, std::chrono::milliseconds delay,
           const fs::path& counts)
        : Faults(counts) {
        ::setenv("CONVIMG_FAULT_CALL", call.c_str(), 1);
        ::setenv("CONVIMG_FAULT_AT", std::to_string(at).c_str(), 1);
        ::setenv("CONVIMG_FAULT_DELAY_MS", std::to_string(delay.count()).c_str(), 1);
    }
    ~Faults() {
        for (const char* name :
             {"LD_PRELOAD", "CONVIMG_FAULT_CALL", "CONVIMG_FAULT_AT", "CONVIMG_FAULT_KILL",
              "CONVIMG_FAULT_COUNTS", "CONVIMG_FAULT_DELAY_MS"}) {
            ::unsetenv(name);
        }
    }
    Faults(const Faults&) = delete;
    Faults& operator=(const Faults&) = delete;
};

// The format written, and the one the second source is in, so that each
// reader meets the faults too (the first source is a BMP). Not an LZW TIFF:
// libtiff 4.5 crashes in TIFFReadDirectory when the allocation that sets up
// its LZW codec fails, out of our reach.
struct FormatCase {
    const char* format;
    const char* source;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.format;
}

constexpr const char* kNotPreloaded =
    "a preloaded library cannot go before the sanitizer's runtime; run in the plain build";

// Sources, earlier results of other pixels in the result folder, and what a
// run makes of the sources, in one format.
class EarlierResults : public ScratchFolder {
  protected:
    void makeFiles(const char* format, int sources, int side, const char* lastSource = nullptr) {
        const fs::path earlier = root / "earlier";
        fs::create_directories(earlier);
        fs::create_directories(root / "new");
        for (int i = 0; i < sources; ++i) {
            writeBmp(earlier / name(i, ".bmp"), side - 8 + i, side / 2, 90 + i);
            writeBmp(in / name(i, ".bmp"), side + 3 * i, side / 2 + 6, i);
        }
        if (lastSource) {
            const fs::path bmp = in / name(sources - 1, ".bmp");
            fs::create_directories(root / "source");
            fs::rename(bmp, root / "source" / bmp.filename());
            format_ = lastSource;
            ASSERT_EQ(run(root / "source", in, root / "err.txt").status, 0);
        }
        format_ = format;
        ASSERT_EQ(run(earlier, out, root / "err.txt").status, 0);
        ASSERT_EQ(run(in, root / "new", root / "err.txt").status, 0);
        sources_ = filesIn(in);
        earlier_ = filesIn(out);
        new_ = filesIn(root / "new");
        ASSERT_EQ(earlier_.size(), static_cast<std::size_t>(sources));
    }

    static std::string name(int i, const char* extension) {
        return std::string(1, static_cast<char>('a' + i)) + extension;
    }
    ProgramRun run(const fs::path& from, const fs::path& to, const fs::path& err) const {
        return runWithoutDisplay(
            {CONVERTIMG_EXE, format_, "/R", (from / "*").string(), to.string()}, err);
    }

    // Calls of each family in a run without a fault.
    std::map<std::string, long> countCalls() {
        const fs::path counts = root / "counts.txt";
        {
            const Faults counting(counts);
            EXPECT_EQ(run(in, out, root / "err.txt").status, 0);
        }
        restore(out, earlier_);
        return countsIn(counts);
    }
    // The calls of each family a run made, as the library wrote them at its end.
    static std::map<std::string, long> countsIn(const fs::path& counts) {
        std::map<std::string, long> calls;
        std::ifstream file(counts);
        std::string family;
        for (long n = 0; file >> family >> n;) {
            calls[family] = n;
        }
        return calls;
    }

    // Each result is the earlier one or the new one, whole; nothing else is
    // in the folder; the sources are as they were. The names of the results
    // still earlier.
    // A killed run may leave temporary files, the next run removes them.
    std::vector<std::string> expectOldOrNew(bool killed = false) const {
        std::vector<std::string> earlier;
        const Files now = filesIn(out);
        for (const auto& [name, bytes] : earlier_) {
            EXPECT_TRUE(now.contains(name)) << name << " lost";
        }
        for (const auto& [name, bytes] : now) {
            const auto before = earlier_.find(name);
            if (killed && before == earlier_.end() && isTemporaryName(name)) {
                continue;
            }
            EXPECT_NE(before, earlier_.end()) << name << " left, " << bytes.size() << " bytes";
            if (before == earlier_.end()) {
                continue;
            }
            if (bytes == before->second) {
                earlier.push_back(name);
            } else {
                EXPECT_EQ(bytes, new_.at(name)) << name << " is neither the earlier nor the new";
            }
        }
        EXPECT_TRUE(filesIn(in) == sources_) << "a source changed";
        return earlier;
    }

    // The French report of a run that met one fault.
    void expectOneFailureAtMost(const ProgramRun& r, const std::string& expectedReason) const {
        SCOPED_TRACE("exit " + std::to_string(r.status) + ", said: " + r.errors);
        const std::vector<std::string> earlier = expectOldOrNew();
        const std::vector<std::string> lines = r.errorLines();
        EXPECT_EQ(r.errors.find(".tmp"), std::string::npos) << r.errors;
        ASSERT_FALSE(lines.empty());
        if (lines.size() == 1 && lines.front() == "ConvertImg : mémoire insuffisante") {
            EXPECT_EQ(r.status, 1);  // before or after the files: none is told of
            return;
        }
        const std::string ending = ". Résultats dans " + out.string();
        EXPECT_TRUE(lines.back().starts_with("Terminé : ") && lines.back().ends_with(ending))
            << r.errors;
        if (r.status == 0) {
            EXPECT_EQ(lines.size(), 1u) << r.errors;
            EXPECT_TRUE(earlier.empty()) << "exit 0 with " << earlier.front() << " not replaced";
            return;
        }
        EXPECT_EQ(r.status, 1) << r.errors;
        ASSERT_EQ(lines.size(), 2u) << r.errors;
        // The one file that failed kept its earlier result; a failure before
        // any file (listing the folder) names the pattern and keeps them all.
        ASSERT_EQ(earlier.size(), lines.back().starts_with("Terminé : 0 converti") ? 2u : 1u)
            << r.errors;
        const std::string source =
            earlier.size() == 1 ? (in / sourceOf(earlier.front())).string() : (in / "*").string();
        const std::string prefix = "Échec de la conversion de " + source + " : ";
        EXPECT_TRUE(lines.front().starts_with(prefix) && lines.front().size() > prefix.size() + 4)
            << r.errors;
        EXPECT_NE(lines.front().find(expectedReason), std::string::npos) << r.errors;
    }

    std::string sourceOf(const std::string& result) const {
        for (const auto& [name, bytes] : sources_) {
            if (fs::path(name).stem() == fs::path(result).stem()) {
                return name;
            }
        }
        return {};
    }

    const char* format_ = nullptr;
    Files sources_;
    Files earlier_;
    Files new_;
};

class InjectedFaults : public EarlierResults, public ::testing::WithParamInterface<FormatCase> {
  protected:
    void SetUp() override {
        EarlierResults::SetUp();
        if (CONVIMG_FAULT_SANITIZED) {
            GTEST_SKIP() << kNotPreloaded;
        }
        makeFiles(GetParam().format, 2, 48, GetParam().source);
    }
};

// Each call of each family fails in its turn, one per run.
TEST_P(InjectedFaults, EachCallFailingInTurnLosesNothing) {
    long points = 0;
    long retried = 0;
    for (const auto& [family, calls] : countCalls()) {
        for (long at = 1; at <= calls; ++at) {
            SCOPED_TRACE(family + " call " + std::to_string(at));
            ProgramRun r;
            {
                const Faults faults(family, at, false);
                r = run(in, out, root / "err.txt");
            }
            expectOneFailureAtMost(r, family == "alloc" ? "mémoire insuffisante" : "");
            ++points;
            retried += r.status == 0;
            restore(out, earlier_);
            if (HasFatalFailure() || HasNonfatalFailure()) {
                return;
            }
        }
    }
    EXPECT_GT(points, 20);
    RecordProperty("injection_points", static_cast<int>(points));
    std::printf("%s: %ld calls failed in turn, %ld of them retried or not needed\n",
                GetParam().format, points, retried);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, InjectedFaults,
    ::testing::Values(FormatCase{"/bmp", "/png"}, FormatCase{"/pcx", "/gif"},
                      FormatCase{"/tga", "/jpg"}, FormatCase{"/tgaRle", "/tiff"},
                      FormatCase{"/gif", "/pcx"}, FormatCase{"/jpg", "/tga"},
                      FormatCase{"/tiff", "/png"}, FormatCase{"/tifPck", "/jpg"},
                      FormatCase{"/tifLZW", "/gif"}, FormatCase{"/png", "/tgaRle"}),
    [](const auto& info) { return std::string(info.param.format + 1); });

// While one flush waits for a slow disk, the results that become ready are
// not flushed beside it, each on its own thread: they wait, and the next
// flush takes them all at once. Every result is then placed whole.
TEST_F(EarlierResults, ResultsReadyDuringAFlushWaitAndAreFlushedTogether) {
    if (CONVIMG_FAULT_SANITIZED) {
        GTEST_SKIP() << kNotPreloaded;
    }
    constexpr int kSources = 24;
    makeFiles("/bmp", kSources, 24);
    const fs::path counts = root / "counts.txt";
    ProgramRun r;
    {
        const Faults slowDisk("fsync", 1, std::chrono::milliseconds(1500), counts);
        r = run(in, out, root / "err.txt");
    }
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(filesIn(out) == new_) << "not every result new, or a file left";
    const std::map<std::string, long> calls = countsIn(counts);
    // The slow flush, the one of the results that waited (two should the
    // last few come after it began) and the folder's at the end. Flushes
    // side by side would have taken the waiting results a few at a time.
    EXPECT_LE(calls.at("fsync"), 4) << "results flushed beside a flush in progress";
}

// Killed at each call that flushes, exchanges, renames or removes while the
// results are placed, then at random moments of whole runs: each result is
// the earlier one or the new one after the kill, and the next run leaves no
// temporary file and every result new.
class KilledRuns : public EarlierResults {
  protected:
    void SetUp() override {
        EarlierResults::SetUp();
        makeFiles("/png", 6, 160);
    }
    void expectANextRunMends() {
        const ProgramRun r = run(in, out, root / "err.txt");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_TRUE(filesIn(out) == new_) << "not every result new, or a file left";
        restore(out, earlier_);
    }
};

TEST_F(KilledRuns, LeaveTheEarlierOrTheNewResultWhole) {
    if (!CONVIMG_FAULT_SANITIZED) {
        const std::map<std::string, long> calls = countCalls();
        for (const char* family : {"sync_file_range", "fsync", "rename", "unlink"}) {
            ASSERT_GT(calls.at(family), 0) << family;
            // Results flushed together make fewer flushes than one by one:
            // how many a run makes depends on which results were ready at
            // once, and the last call counted may not come again.
            long killed = 0;
            for (long at = 1; at <= calls.at(family); ++at) {
                SCOPED_TRACE(std::string(family) + " call " + std::to_string(at));
                int status = 0;
                {
                    const Faults faults(family, at, true);
                    status = run(in, out, root / "err.txt").status;
                }
                killed += status == 128 + SIGKILL;
                if (status != 128 + SIGKILL) {
                    EXPECT_EQ(status, 0) << "neither killed nor done";
                }
                expectOldOrNew(true);
                expectANextRunMends();
                if (HasFailure()) {
                    return;
                }
            }
            EXPECT_GT(killed, calls.at(family) / 2) << family << ": the calls seldom came";
        }
    }
    // At random moments within a run's usual length.
    const auto started = std::chrono::steady_clock::now();
    expectANextRunMends();
    const auto length = std::chrono::steady_clock::now() - started;
    std::mt19937 random(7);
    int killedMidway = 0;
    for (int k = 0; k < 40; ++k) {
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(length) *
                           static_cast<long>(random() % 1000) / 1000;
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " µs");
        const int err = ::open((root / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t pid = startWithoutDisplay(
            {CONVERTIMG_EXE, format_, "/R", (in / "*").string(), out.string()}, err);
        ::close(err);
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        const ProgramEnd end = waitForEnd(pid);
        killedMidway += end.signalled;
        expectOldOrNew(true);
        expectANextRunMends();
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_GT(killedMidway, 10) << "most kills came after the run had ended";
}

}  // namespace
}  // namespace convertimg::test
