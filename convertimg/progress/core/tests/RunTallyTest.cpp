/*
 * Feeds a tally the calls a run would make and checks the figures derived from it. The table
 * covers runs that complete, stop early or report more files than announced; the two separate
 * tests cover the list of failures and the reuse of one tally for a second run.
 */
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/progress/core/RunTally.h"

namespace convertimg {
namespace {

struct TallyCase {
    const char* name;
    int total;
    std::vector<Outcome> outcomes;
    int done;
    int notReached;
    bool allGood;
};

void PrintTo(const TallyCase& c, std::ostream* out) {
    *out << c.name;
}

class Tally : public testing::TestWithParam<TallyCase> {};

TEST_P(Tally, FollowsTheReports) {
    const auto& c = GetParam();
    RunTally t;
    t.start(c.total, "/out");
    // Fewer outcomes than total stand for a run that stopped: the remaining files get no call at
    // all.
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
        const std::string source = "/in/" + std::to_string(i) + ".bmp";
        t.fileStarted(source);
        t.fileFinished({source, "/out/x.jpg", c.outcomes[i], "raison"});
    }
    t.finish();
    EXPECT_EQ(t.done(), c.done);
    EXPECT_EQ(t.notReached(), c.notReached);
    EXPECT_EQ(t.allGood(), c.allGood);
    // Holds in MoreThanAnnounced too, where the second report raises total from 1 to 2.
    EXPECT_GE(t.total, t.done());
}

using O = Outcome;
// A cancelled file counts as done: with 3 announced, one converted and one cancelled, done is 2
// and 1 is not reached. A run of no files still ends as all good, and so does one with skipped
// files.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tally,
    testing::Values(TallyCase{"Empty", 0, {}, 0, 0, true},
                    TallyCase{"AllConverted", 2, {O::Converted, O::Converted}, 2, 0, true},
                    TallyCase{"SkippedIsGood", 2, {O::Converted, O::Skipped}, 2, 0, true},
                    TallyCase{"OneFailed", 2, {O::Converted, O::Failed}, 2, 0, false},
                    TallyCase{"Cancelled", 3, {O::Converted, O::Cancelled}, 2, 1, false},
                    TallyCase{"StoppedEarly", 5, {O::Converted}, 1, 4, false},
                    TallyCase{"MoreThanAnnounced", 1, {O::Converted, O::Converted}, 2, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tally, KeepsEachFailureWithItsReason) {
    RunTally t;
    t.start(3, "/out");
    t.fileFinished({"/in/a.bmp", "", Outcome::Failed, "fichier tronqué"});
    t.fileFinished({"/in/b.bmp", "/out/b.jpg", Outcome::Converted, ""});
    t.fileFinished({"/in/c.bmp", "", Outcome::Failed, "format inconnu"});
    ASSERT_EQ(t.failures.size(), 2u);
    EXPECT_EQ(t.failures[0].source, "/in/a.bmp");
    EXPECT_EQ(t.failures[0].reason, "fichier tronqué");
    EXPECT_EQ(t.failures[1].source, "/in/c.bmp");
    EXPECT_FALSE(t.allGood()) << "not finished yet";
}

TEST(Tally, StartForgetsThePreviousRun) {
    RunTally t;
    t.start(1, "/a");
    t.fileFinished({"/in/a.bmp", "", Outcome::Failed, "x"});
    t.finish();
    // A second start() on the same object must also reset ended and the failure list, not just the
    // counters.
    t.start(4, "/b");
    EXPECT_EQ(t.done(), 0);
    EXPECT_TRUE(t.failures.empty());
    EXPECT_FALSE(t.ended);
    EXPECT_EQ(t.resultFolder, "/b");
    EXPECT_EQ(t.total, 4);
}

}  // namespace
}  // namespace convertimg
