// The one owner of a result being written: it appears whole or not at all, a
// result that appeared meanwhile is never replaced without /R, and nothing is
// left after a failed or abandoned write.
#include <optional>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convertimg/batch/PendingResult.h"
#include "convertimg/batch/TemporaryName.h"
#include "convertimg/batch/tests/BatchTestSupport.h"

namespace convertimg::test {
namespace {

class PendingResultTest : public ScratchFolder {
  protected:
    PendingResult pending(const fs::path& result) {
        auto created = PendingResult::create(result.string(), 0644);
        EXPECT_TRUE(created) << message(created.error());
        return std::move(created.value());
    }
};

TEST_F(PendingResultTest, WrittenUnderAHiddenLockedNameThenPlaced) {
    const fs::path result = out / "photo.png";
    PendingResult p = pending(result);
    const fs::path temp = p.temporaryPath();
    EXPECT_EQ(temp.parent_path(), out);
    EXPECT_TRUE(isTemporaryName(temp.filename().string())) << temp;
    // Locked while pending, so that a cleaning run leaves it alone.
    const int other = ::open(temp.c_str(), O_RDONLY);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    writeText(temp, "new");
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{temp.filename().string()}));

    const auto placed = p.commit(false);
    ASSERT_TRUE(placed) << message(placed.error());
    EXPECT_TRUE(placed.value());
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"photo.png"}));
    EXPECT_EQ(contentOf(result), "new");
    EXPECT_EQ(fs::status(result).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    ::close(other);
}

struct AppearedCase {
    const char* name;
    bool replace;
    const char* kept;  // what the result holds after the commit
    bool placed;
};

void PrintTo(const AppearedCase& c, std::ostream* os) {
    *os << c.name;
}

class AppearedMeanwhile : public PendingResultTest,
                          public ::testing::WithParamInterface<AppearedCase> {};

TEST_P(AppearedMeanwhile, IsReplacedOnlyWithReplace) {
    const fs::path result = out / "a.bmp";
    {
        PendingResult p = pending(result);
        writeText(p.temporaryPath(), "new");
        writeText(result, "theirs");  // after the run looked, before the commit
        const auto placed = p.commit(GetParam().replace);
        ASSERT_TRUE(placed) << message(placed.error());
        EXPECT_EQ(placed.value(), GetParam().placed);
    }
    EXPECT_EQ(contentOf(result), GetParam().kept);
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"a.bmp"})) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Commits, AppearedMeanwhile,
                         ::testing::Values(AppearedCase{"kept_without_R", false, "theirs", false},
                                           AppearedCase{"replaced_with_R", true, "new", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PendingResultTest, NothingLeftAfterAFailedOrAbandonedWrite) {
    {
        PendingResult abandoned = pending(out / "a.jpg");
        writeText(abandoned.temporaryPath(), "half");
    }
    {
        // Moved from one owner to another: removed once, by the last.
        std::optional<PendingResult> first(pending(out / "b.jpg"));
        PendingResult second(std::move(*first));
        first.reset();
        EXPECT_TRUE(fs::exists(second.temporaryPath()));
    }
    {
        // The commit fails (the name is a folder that is not empty): the file goes too.
        fs::create_directories(out / "c.jpg" / "inside");
        PendingResult p = pending(out / "c.jpg");
        EXPECT_FALSE(p.commit(true));
    }
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"c.jpg"}));
}

TEST_F(PendingResultTest, AFolderThatCannotTakeItIsNamedInFrench) {
    const auto created = PendingResult::create((root / "missing" / "a.png").string(), 0644);
    ASSERT_FALSE(created);
    EXPECT_EQ(message(created.error()), "écriture impossible : dossier de résultat " +
                                            (root / "missing").string() +
                                            " : fichier ou dossier introuvable");
}

TEST_F(PendingResultTest, ALongNameKeepsItsExtensionInTheTemporaryName) {
    const std::string name = std::string(250, 'n') + ".tif";
    PendingResult p = pending(out / name);
    const std::string temp = fs::path(p.temporaryPath()).filename().string();
    EXPECT_LE(temp.size(), 255u);
    EXPECT_TRUE(isTemporaryName(temp)) << temp;
    ASSERT_TRUE(p.commit(false));
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{name}));
}

struct NameCase {
    const char* name;
    bool ours;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

class TemporaryNames : public ::testing::TestWithParam<NameCase> {};

// Only names of our exact form are ever removed by a later run or skipped by a pattern.
TEST_P(TemporaryNames, OnlyOurOwnForm) {
    EXPECT_EQ(isTemporaryName(GetParam().name), GetParam().ours);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TemporaryNames,
    ::testing::Values(NameCase{".a.png.Ab12Cd.tmp", true},
                      NameCase{".photo 1.tif.zzzzzz.tmp", true},
                      NameCase{"..png.Ab12Cd.tmp", false},   // nothing before the extension
                      NameCase{".a.txt.Ab12Cd.tmp", false},  // not one of our results
                      NameCase{".a.png.Ab1-Cd.tmp", false},  // not letters and digits
                      NameCase{".a.png.Ab12C.tmp", false},   // five random letters
                      NameCase{".a.pngAb12Cd.tmp", false},   // no dot before them
                      NameCase{"a.png.Ab12Cd.tmp", false},   // not hidden
                      NameCase{".a.png.Ab12Cd.tmp.bak", false},
                      NameCase{".a.PNG.Ab12Cd.tmp", false},  // we write lower case
                      NameCase{"", false}));

}  // namespace
}  // namespace convertimg::test
