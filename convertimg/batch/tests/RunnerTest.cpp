// The batch runner called directly: the sink's calls, cancellation, the pool.
#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include "convertimg/batch/BatchRunner.h"
#include "convertimg/batch/Wildcard.h"
#include "convertimg/batch/tests/BatchTestSupport.h"
#include "convertimg/core/PixelRows.h"

namespace convertimg::test {
namespace {

// Keeps a record of the runner's calls for the tests to check. Its counters and vectors are plain,
// not atomic, because the runner is expected to make one call at a time; enter and leave around
// the three recording calls detect when it does not.
class RecordingSink : public ProgressSink {
  public:
    void started(int total, const std::string&) override {
        enter();
        total_ = total;
        leave();
    }
    void fileStarted(const std::string& source) override {
        enter();
        ++begun;
        startedNames.push_back(fs::path(source).filename().string());
        leave();
    }
    void fileFinished(const FileReport& report) override {
        enter();
        reports.push_back(report);
        leave();
    }
    void finished() override { ended = true; }
    // A negative limit turns cancelling off. The answer depends on begun alone, so once it is true
    // it stays true for the rest of the batch.
    bool cancelRequested() override { return cancelAfterBegun >= 0 && begun >= cancelAfterBegun; }

    // Starts at -1 so that a batch never announced differs from one announced with 0 files.
    int total_ = -1;
    int begun = 0;
    std::vector<std::string> startedNames;
    std::vector<FileReport> reports;
    bool ended = false;
    int cancelAfterBegun = -1;  // asked for once this many files have begun
    bool overlapped = false;

  private:
    // Two calls at once would mean the runner does not serialise them.
    void enter() {
        // exchange sets the flag and returns its former value in one step, so true means another
        // call has entered and not yet left. A separate read and write could let two callers both
        // see false.
        if (inside_.exchange(true)) {
            overlapped = true;
        }
    }
    void leave() { inside_ = false; }
    std::atomic<bool> inside_{false};
};

class Runner : public ScratchFolder {
  protected:
    // Converts every .bmp of the input folder into the output folder. Tests that run several
    // batches replace resultFolder, so that each run's results stay apart.
    CommandLine line(const char* token) {
        CommandLine l;
        l.format = findWriteFormat(token);
        l.replace = true;
        l.source = (in / "*.bmp").string();
        l.resultFolder = out.string();
        return l;
    }
};

TEST_F(Runner, ReportsEveryFileOnceFromAPoolOfWorkers) {
    for (int i = 0; i < 24; ++i) {
        writeBmp(in / ("f" + std::to_string(i) + ".bmp"), 40, 30, i);
    }
    RecordingSink sink;
    RunnerOptions options;
    // With 24 files for 6 workers, workers must come back for more, which gives the sink's calls
    // many chances to overlap.
    options.workers = 6;
    EXPECT_EQ(runBatch(line("tgaRle"), sink, options), 0);
    EXPECT_EQ(sink.total_, 24);
    EXPECT_EQ(sink.begun, 24);
    // Asserted, not expected: the loop below would pass without checking anything if no report had
    // come.
    ASSERT_EQ(sink.reports.size(), 24u);
    for (const FileReport& r : sink.reports) {
        EXPECT_EQ(r.outcome, Outcome::Converted) << r.source << r.reason;
    }
    EXPECT_TRUE(sink.ended);
    EXPECT_FALSE(sink.overlapped);
    // Counting the names in the folder, not only the reports, shows that no result replaced
    // another.
    EXPECT_EQ(namesIn(out).size(), 24u);
}

// Largest first, so that no large file starts last; equal sizes keep name order.
TEST_F(Runner, StartsTheLargestFilesFirst) {
    // b and d tie at 30 and keep name order, then come c at 20, a at 10 and e at 5. The files are
    // made in another order, so creation order cannot pass for the right one.
    const struct {
        const char* name;
        int side;
    } files[] = {{"a", 10}, {"b", 30}, {"c", 20}, {"d", 30}, {"e", 5}};
    for (const auto& f : files) {
        writeBmp(in / (std::string(f.name) + ".bmp"), f.side, f.side, 1);
    }
    writeText(in / "f.bmp", "");  // refused, but still reported
    RecordingSink sink;
    RunnerOptions options;
    // A single worker makes the order of the starts repeatable; several would race to announce
    // theirs.
    options.workers = 1;
    // The empty f.bmp cannot be decoded, and one refused file is enough to turn the batch's return
    // value into 1.
    EXPECT_EQ(runBatch(line("pcx"), sink, options), 1);
    EXPECT_EQ(sink.startedNames,
              (std::vector<std::string>{"b.bmp", "d.bmp", "c.bmp", "a.bmp", "e.bmp", "f.bmp"}));
}

TEST_F(Runner, CancelStartsNoNewFileAndLeavesNoPartialResult) {
    // All five images are 20 by 20, so name order decides and the two files begun are f0 and f1.
    for (int i = 0; i < 5; ++i) {
        writeBmp(in / ("f" + std::to_string(i) + ".bmp"), 20, 20, i);
    }
    RecordingSink sink;
    // When f1 is announced begun becomes 2 and cancelRequested turns true: f1 still runs to its
    // end, but f2 is not begun.
    sink.cancelAfterBegun = 2;
    RunnerOptions options;
    options.workers = 1;
    // A cancelled batch returns 1 even though every file it began was converted.
    EXPECT_EQ(runBatch(line("pcx"), sink, options), 1);
    EXPECT_EQ(sink.begun, 2);
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"f0.pcx", "f1.pcx"}));
    ASSERT_EQ(sink.reports.size(), 2u);  // both begun files finished and were told of
    for (const FileReport& report : sink.reports) {
        EXPECT_EQ(report.outcome, Outcome::Converted);
    }
    EXPECT_TRUE(sink.ended);
}

TEST_F(Runner, APixelLimitRefusesLargeImages) {
    writeBmp(in / "big.bmp", 100, 100, 1);
    writeBmp(in / "small.bmp", 10, 10, 1);
    RecordingSink sink;
    RunnerOptions options;
    // big.bmp has 100 x 100 = 10000 pixels, over the limit; small.bmp has 100, under it.
    options.limits.maxPixels = 1000;
    EXPECT_EQ(runBatch(line("bmp"), sink, options), 1);
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"small.bmp"}));
}

// Many workers at once (each codec on several threads, pixel memory passed from
// one image to the next, free workers deflating others' PNGs, a memory budget
// that holds images back) write the same bytes as one worker, and lossless
// results keep every source pixel. Sizes go up and down around the 1 MiB
// above which a thread keeps its last block and the budget counts an image.
TEST_F(Runner, ManyWorkersWriteWhatOneWorkerWrites) {
    std::vector<fs::path> sources;
    for (int i = 0; i < 24; ++i) {
        // 7 and 24 share no factor, so k takes each value from 0 to 23 once, in jumps: 0, 7, 14,
        // 21, 4... Sizes run from 300 x 200 to 1151 x 729, or about 0.18 to 2.5 million bytes at
        // three bytes a pixel.
        const int k = (i * 7) % 24;
        sources.push_back(in / ("f" + std::to_string(i) + ".bmp"));
        writeBmp(sources.back(), 300 + 37 * k, 200 + 23 * k, i);
    }
    struct Pool {
        const char* name;
        unsigned workers;
        std::uint64_t memoryBudget;
    };
    // The one-worker run comes first: the others are compared with it.
    const Pool pools[] = {{"one", 1, 0}, {"many", 8, 0}, {"budget", 8, 3u << 20}};
    for (const char* token : {"png", "tgaRle", "jpg"}) {
        std::vector<std::string> names[std::size(pools)];
        for (std::size_t p = 0; p < std::size(pools); ++p) {
            const fs::path folder = out / (std::string(token) + pools[p].name);
            fs::create_directories(folder);
            CommandLine l = line(token);
            l.resultFolder = folder.string();
            RecordingSink sink;
            RunnerOptions options;
            options.workers = pools[p].workers;
            options.memoryBudget = pools[p].memoryBudget;
            ASSERT_EQ(runBatch(l, sink, options), 0) << token << " " << pools[p].name;
            names[p] = namesIn(folder);
            ASSERT_EQ(names[p].size(), sources.size()) << token << " " << pools[p].name;
            if (p == 0) {
                continue;
            }
            // Names are compared first, so that each file opened below exists in both folders.
            ASSERT_EQ(names[p], names[0]) << token;
            const fs::path one = out / (std::string(token) + pools[0].name);
            for (const std::string& name : names[p]) {
                EXPECT_EQ(contentOf(folder / name), contentOf(one / name))
                    << token << " " << pools[p].name << " " << name;
            }
        }
        // JPEG is lossy, so its pixels cannot equal the source's; the comparison with the
        // one-worker run is all it gets.
        if (std::string(token) == "jpg") {
            continue;
        }
        // Checking one folder is enough, as the loop above compared the bytes of every pool's
        // files with the one-worker run.
        const fs::path many = out / (std::string(token) + "many");
        for (const fs::path& source : sources) {
            const fs::path result = many / source.filename().replace_extension(
                                               std::string(token) == "png" ? ".png" : ".tga");
            const Image expected = decodeFile(source);
            const Image actual = decodeFile(result);
            ASSERT_EQ(actual.width, expected.width) << result;
            // Both sides are packed as RGB8, so pixels are compared whatever format each decoder
            // returned.
            EXPECT_EQ(packedPixels(actual, PixelFormat::RGB8),
                      packedPixels(expected, PixelFormat::RGB8))
                << result;
        }
    }
}

// One file and many workers: they all work on its pieces, and the result is
// what one worker writes.
TEST_F(Runner, OneFileSharedByEveryWorkerWritesWhatOneWorkerWrites) {
    writeBmp(in / "only.bmp", 1531, 1203, 5);
    for (const char* token : {"png", "tifLZW", "tgaRle", "gif", "jpg"}) {
        std::string bytes[2];
        // The one-worker bytes go to bytes[0] and the eight-worker bytes to bytes[1], through the
        // index workers == 8.
        for (const unsigned workers : {1u, 8u}) {
            const fs::path folder = out / (std::string(token) + std::to_string(workers));
            fs::create_directories(folder);
            CommandLine l = line(token);
            l.resultFolder = folder.string();
            RecordingSink sink;
            RunnerOptions options;
            options.workers = workers;
            ASSERT_EQ(runBatch(l, sink, options), 0) << token;
            const auto names = namesIn(folder);
            ASSERT_EQ(names.size(), 1u) << token;
            bytes[workers == 8] = contentOf(folder / names[0]);
        }
        // Two empty results would compare equal below, so emptiness is ruled out first.
        EXPECT_FALSE(bytes[0].empty()) << token;
        // EXPECT_TRUE on the comparison keeps a failure from printing both whole files, as
        // EXPECT_EQ would.
        EXPECT_TRUE(bytes[0] == bytes[1]) << token;
    }
}

struct Match {
    const char* pattern;
    const char* name;
    bool matches;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Match.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const Match& c, std::ostream* out) {
    *out << '"' << c.name << "\" against \"" << c.pattern << '"';
}

class Wildcards : public ::testing::TestWithParam<Match> {};

TEST_P(Wildcards, MatchWithoutRegardToCase) {
    EXPECT_EQ(matchesWildcard(GetParam().pattern, GetParam().name), GetParam().matches);
}

// "a*b*c" against "aXbYbc" needs the second star to take "Yb", so stopping at the first b is not
// enough. "?.jpg" against "é.JPG" needs ? to stand for a character, not a UTF-8 byte, and "ÉTÉ*"
// needs case folding beyond ASCII. A star may match nothing, as in "**x", but ? may not.
INSTANTIATE_TEST_SUITE_P(
    All, Wildcards,
    ::testing::Values(Match{"*.bmp", "a.bmp", true}, Match{"*.bmp", "B.BMP", true},
                      Match{"*.bmp", "a.bmp.txt", false}, Match{"*.bmp", ".bmp", true},
                      Match{"*", "anything", true}, Match{"a*b*c", "aXbYbc", true},
                      Match{"a*b*c", "aXbYbd", false}, Match{"?.jpg", "é.JPG", true},
                      Match{"?.jpg", "ab.jpg", false}, Match{"ÉTÉ*", "été.png", true},
                      Match{"photo?", "photo", false}, Match{"**x", "x", true}));

}  // namespace
}  // namespace convertimg::test
