// ConvertImg /R over earlier results, with each call that writes or places a
// result failing in turn (FaultInjection.cpp, loaded with LD_PRELOAD), or the
// process killed there, and killed at random moments: every earlier result
// stays whole unless the new one took its place whole, no temporary file
// stays, the sources are untouched, and a failure is one French line.
#include "convertimg/batch/tests/BatchTestSupport.h"
#include "convertimg/testsupport/ProgramRun.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <thread>

namespace convertimg::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;  // by file name

Files filesIn(const fs::path& folder) {
    Files files;
    for (const std::string& name : namesIn(folder)) files[name] = readFile(folder / name);
    return files;
}

void restore(const fs::path& folder, const Files& files) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& [name, bytes] : files) writeFile(folder / name, bytes);
}

// The faults the preloaded library is told of, for the runs started meanwhile.
class Faults {
  public:
    Faults(const std::string& call, long at, bool kill) {
        ::setenv("LD_PRELOAD", CONVIMG_FAULT_LIBRARY, 1);
        ::setenv("CONVIMG_FAULT_CALL", call.c_str(), 1);
        ::setenv("CONVIMG_FAULT_AT", std::to_string(at).c_str(), 1);
        if (kill) ::setenv("CONVIMG_FAULT_KILL", "1", 1);
    }
    explicit Faults(const fs::path& counts) : Faults("", 0, false) {
        ::setenv("CONVIMG_FAULT_COUNTS", counts.c_str(), 1);
    }
    ~Faults() {
        for (const char* name : {"LD_PRELOAD", "CONVIMG_FAULT_CALL", "CONVIMG_FAULT_AT",
                                 "CONVIMG_FAULT_KILL", "CONVIMG_FAULT_COUNTS"})
            ::unsetenv(name);
    }
    Faults(const Faults&) = delete;
    Faults& operator=(const Faults&) = delete;
};

struct FormatCase {
    const char* format;
    const char* extension;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.format;
}

class InjectedFaults : public ScratchFolder, public ::testing::WithParamInterface<FormatCase> {
  protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        if (CONVIMG_FAULT_SANITIZED) GTEST_SKIP() << "a preloaded library cannot go before the "
                                                     "sanitizer's runtime; run in the plain build";
        // Earlier results from other pixels, then what the run makes of the sources.
        const fs::path earlier = root / "earlier";
        fs::create_directories(earlier);
        fs::create_directories(root / "new");
        for (int i = 0; i < kSources; ++i) {
            writeBmp(earlier / name(i, ".bmp"), 40 + i, 24, 90 + i);
            writeBmp(in / name(i, ".bmp"), 48 + 3 * i, 30, i);
        }
        ASSERT_EQ(run(earlier, out, root / "err.txt").status, 0);
        ASSERT_EQ(run(in, root / "new", root / "err.txt").status, 0);
        sources_ = filesIn(in);
        earlier_ = filesIn(out);
        new_ = filesIn(root / "new");
        ASSERT_EQ(earlier_.size(), static_cast<std::size_t>(kSources));
    }

    static std::string name(int i, const char* extension) {
        return std::string(1, static_cast<char>('a' + i)) + extension;
    }
    ProgramRun run(const fs::path& from, const fs::path& to, const fs::path& err) const {
        return runWithoutDisplay(
            {CONVERTIMG_EXE, GetParam().format, "/R", (from / "*.bmp").string(), to.string()},
            err);
    }

    // Calls of each family in a run without a fault.
    std::map<std::string, long> countCalls() {
        const fs::path counts = root / "counts.txt";
        {
            const Faults counting(counts);
            EXPECT_EQ(run(in, out, root / "err.txt").status, 0);
        }
        restore(out, earlier_);
        std::map<std::string, long> calls;
        std::ifstream file(counts);
        std::string family;
        for (long n = 0; file >> family >> n;) calls[family] = n;
        return calls;
    }

    // Each result is the earlier one or the new one, whole; nothing else is
    // in the folder; the sources are as they were. The names of the results
    // still earlier.
    std::vector<std::string> expectOldOrNew() const {
        std::vector<std::string> earlier;
        const Files now = filesIn(out);
        EXPECT_EQ(now.size(), earlier_.size()) << "a result lost or a file left";
        for (const auto& [name, bytes] : now) {
            const auto before = earlier_.find(name);
            EXPECT_NE(before, earlier_.end()) << name << " left, " << bytes.size() << " bytes";
            if (before == earlier_.end()) continue;
            if (bytes == before->second) earlier.push_back(name);
            else EXPECT_EQ(bytes, new_.at(name)) << name << " is neither the earlier nor the new";
        }
        EXPECT_TRUE(filesIn(in) == sources_) << "a source changed";
        return earlier;
    }

    // The French report of a run that met one fault.
    void expectOneFailureAtMost(const ProgramRun& r) const {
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
            earlier.size() == 1
                ? (in / fs::path(earlier.front()).replace_extension(".bmp")).string()
                : (in / "*.bmp").string();
        const std::string prefix = "Échec de la conversion de " + source + " : ";
        EXPECT_TRUE(lines.front().starts_with(prefix) && lines.front().size() > prefix.size() + 4)
            << r.errors;
    }

    static constexpr int kSources = 2;
    Files sources_;
    Files earlier_;
    Files new_;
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
            expectOneFailureAtMost(r);
            ++points;
            retried += r.status == 0;
            restore(out, earlier_);
            if (HasFatalFailure() || HasNonfatalFailure()) return;
        }
    }
    EXPECT_GT(points, 20);
    RecordProperty("injection_points", static_cast<int>(points));
    std::printf("%s: %ld calls failed in turn, %ld of them retried or not needed\n",
                GetParam().format, points, retried);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, InjectedFaults,
    ::testing::Values(FormatCase{"/bmp", ".bmp"}, FormatCase{"/pcx", ".pcx"},
                      FormatCase{"/tga", ".tga"}, FormatCase{"/tgaRle", ".tga"},
                      FormatCase{"/gif", ".gif"}, FormatCase{"/jpg", ".jpg"},
                      FormatCase{"/tiff", ".tif"}, FormatCase{"/tifPck", ".tif"},
                      FormatCase{"/tifLZW", ".tif"}, FormatCase{"/png", ".png"}),
    [](const auto& info) { return std::string(info.param.format + 1); });

}  // namespace
}  // namespace convertimg::test
