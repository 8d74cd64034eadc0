/*
 * Runs HostFileSystem on real files in a temporary tree. The tests prepare files through host
 * paths, call the class with Windows-form paths, then read the disk back through host paths to see
 * what changed and what stayed. The fixture's ShortNames object is shared with the file system by
 * pointer, so a short name issued during a test can be resolved at once. Each test gets its own
 * fixture, and with it a new tree and an empty table of short names.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/HostFileSystem.h"
#include "platform/tests/TempTree.h"
#include "shortnames/ShortNames.h"

namespace {

using platform::HostFileSystem;
using platform::test::asWindows;
using platform::test::TempTree;

// The folders on disk are spelled Windows/Temp, so every path built on this constant also goes
// through the lookup that ignores case.
const QString kTempo = QStringLiteral("C:\\WINDOWS\\TEMP\\TEMPO");
constexpr auto kReplace = platform::FileSystem::CaseVariants::Replace;
constexpr auto kKeep = platform::FileSystem::CaseVariants::Keep;

class HostFileSystemTest : public testing::Test {
  protected:
    TempTree tree;
    shortnames::ShortNames names;
    // Must stay below tree and names: it is built from the drives of the one and keeps a pointer
    // to the other. Members are destroyed in reverse order, so names also outlives it.
    HostFileSystem files{tree.drives(), &names};

    QString inTempo(const QString& name) const { return tree.tempo() + "/" + name; }

    // The short path the maker gives a file of the staging folder.
    QString shorten(const QString& fileName) {
        // sPath carries the long path in and the short path out. Every call issues a new number,
        // even for a name already shortened, so a test must keep the returned path instead of
        // asking again.
        names.sPath = QStringLiteral("C:\\Windows\\Temp\\Tempo\\") + fileName;
        names.MakeShortPath();
        return names.sPath;
    }

    static void makeReadOnly(const QString& hostPath) {
        // Mode 0444 has no write bit for anyone, which is what the class tests for, so the file
        // counts as read-only even when the tests run as root. A failing ASSERT leaves only this
        // helper, not the test that called it.
        ASSERT_EQ(::chmod(QFile::encodeName(hostPath).constData(), 0444), 0);
    }
};

// Two files differing only by case show that the exact name wins; MIXED.BMP has no exact match and
// finds Mixed.Bmp. In the PELVAR row the existing folders take their spelling from the disk while
// the missing last component keeps the caller's.
TEST_F(HostFileSystemTest, ResolvesWithoutRegardToCaseExactFirst) {
    TempTree::write(inTempo("a.bmp"), "lower");
    TempTree::write(inTempo("A.BMP"), "upper");
    TempTree::write(inTempo("Mixed.Bmp"), "mixed");
    const struct {
        QString windows;
        QString host;
    } cases[] = {
        {kTempo, tree.tempo()},
        {kTempo + "\\a.bmp", inTempo("a.bmp")},
        {kTempo + "\\A.BMP", inTempo("A.BMP")},
        {kTempo + "\\MIXED.BMP", inTempo("Mixed.Bmp")},
        {"c:\\windows\\temp\\tempo\\mixed.bmp", inTempo("Mixed.Bmp")},
        // Not there yet: kept as written, from the first missing component on.
        {kTempo + "\\New Folder\\MIXED.BMP", inTempo("New Folder/MIXED.BMP")},
        {"C:\\WINDOWS\\TEMP\\PELVAR", tree.driveC() + "/Windows/Temp/PELVAR"},
        {"Z:" + QString(tree.tempo()).replace(QLatin1Char('/'), QLatin1Char('\\')) + "\\mixed.bmp",
         inTempo("Mixed.Bmp")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(files.resolve(asWindows(c.windows)), c.host) << c.windows.toStdString();
    }
    EXPECT_EQ(files.resolve(asWindows(QStringLiteral("D:\\Img\\a.bmp"))), std::nullopt);
    EXPECT_EQ(files.resolve(asWindows(QStringLiteral("Tempo\\a.bmp"))), std::nullopt);
}

// Both names lose their blanks and are cut to PHOTOD, so only the number tells them apart: ~1 for
// the first, ~2 for the second. Resolving goes from the short path to the name it was issued for,
// then looks for that name among the folder's entries.
TEST_F(HostFileSystemTest, ResolvesIssuedShortNamesToTheirLongFiles) {
    TempTree::write(inTempo("photo de vacances.jpg"), "first");
    TempTree::write(inTempo("photo de vacances 2.jpg"), "second");
    const QString first = shorten("photo de vacances.jpg");
    const QString second = shorten("photo de vacances 2.jpg");
    ASSERT_EQ(first, kTempo + "\\PHOTOD~1.JPG");
    ASSERT_EQ(second, kTempo + "\\PHOTOD~2.JPG");

    EXPECT_EQ(files.resolve(asWindows(first)), inTempo("photo de vacances.jpg"));
    EXPECT_EQ(files.resolve(asWindows(second)), inTempo("photo de vacances 2.jpg"));
    // The path is looked up in the table as the caller wrote it, so the table itself has to ignore
    // case, for the folders as well as for the file name.
    EXPECT_EQ(files.resolve(asWindows(kTempo.toLower() + "\\photod~2.jpg")),
              inTempo("photo de vacances 2.jpg"));
    // A number the maker never issued, or no maker at all: just a name.
    EXPECT_EQ(files.resolve(asWindows(kTempo + "\\PHOTOD~3.JPG")), inTempo("PHOTOD~3.JPG"));
    const HostFileSystem withoutNames(tree.drives(), nullptr);
    EXPECT_EQ(withoutNames.resolve(asWindows(first)), inTempo("PHOTOD~1.JPG"));
    // A file that really has the short name wins over the table.
    TempTree::write(inTempo("PHOTOD~1.JPG"), "real");
    // The disk is searched before the table is asked. The same short path that led to the long
    // file above now leads to the new file.
    EXPECT_EQ(files.resolve(asWindows(first)), inTempo("PHOTOD~1.JPG"));
}

// The table must hand back the name as it was given, blanks included. Going by the shortened long
// name, PHOTOD~1 and PHOTOD~2 could not be told apart and might open the wrong picture.
TEST_F(HostFileSystemTest, NamesThatDifferOnlyByBlanksResolveToTheirOwnFiles) {
    // Both have the long name PHOTODEVACANCES.BMP.
    TempTree::write(inTempo("photo de vacances.bmp"), "blanks");
    TempTree::write(inTempo("photodevacances.bmp"), "none");
    const QString first = shorten("photo de vacances.bmp");
    const QString second = shorten("photodevacances.bmp");
    ASSERT_EQ(first, kTempo + "\\PHOTOD~1.BMP");
    ASSERT_EQ(second, kTempo + "\\PHOTOD~2.BMP");

    EXPECT_EQ(files.resolve(asWindows(first)), inTempo("photo de vacances.bmp"));
    EXPECT_EQ(files.resolve(asWindows(second)), inTempo("photodevacances.bmp"));
    // The same name given again: a new number for the same file.
    EXPECT_EQ(shorten("photo de vacances.bmp"), kTempo + "\\PHOTOD~3.BMP");
    EXPECT_EQ(files.resolve(asWindows(kTempo + "\\PHOTOD~3.BMP")),
              inTempo("photo de vacances.bmp"));
}

// In OverANameInAnotherCase, a.bmp and A.bmp are both variants of A.BMP, so two old files give way
// to one copy. The Keep rows leave variants alone, yet a file of exactly the destination's name is
// still replaced.
TEST_F(HostFileSystemTest, CopiesTakeTheirOwnNameAndReplaceOrKeepCaseVariants) {
    const struct {
        const char* name;
        QStringList before;  // in the staging folder, each holding "old " + its name
        const char* to;
        platform::FileSystem::CaseVariants variants;
        QStringList after;  // the copy holds "new"
    } cases[] = {
        {"IntoAnEmptyFolder", {}, "a.bmp", kReplace, {"a.bmp"}},
        {"OverTheSameName", {"a.bmp"}, "a.bmp", kReplace, {"a.bmp"}},
        {"OverANameInAnotherCase", {"a.bmp", "A.bmp"}, "A.BMP", kReplace, {"A.BMP"}},
        {"BesideANameInAnotherCase", {"A.BMP"}, "a.bmp", kKeep, {"A.BMP", "a.bmp"}},
        {"KeepingStillReplacesTheSameName", {"a.bmp", "A.BMP"}, "a.bmp", kKeep, {"A.BMP", "a.bmp"}},
        {"OthersUntouched", {"b.bmp"}, "a.bmp", kReplace, {"a.bmp", "b.bmp"}},
    };
    TempTree::write(tree.root() + "/source.bmp", "new");
    const platform::WindowsPath source = *tree.drives().toWindows(tree.root() + "/source.bmp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one tree, so whatever the previous row left is removed first.
        for (const QString& name : TempTree::entries(tree.tempo())) {
            QFile::remove(inTempo(name));
        }
        for (const QString& name : c.before) {
            TempTree::write(inTempo(name), "old " + name.toUtf8());
        }
        EXPECT_TRUE(files.copyFile(asWindows(source), asWindows(kTempo + "\\" + c.to), c.variants));
        // The comparison depends on order, so each "after" list is written in the order in which
        // entries() returns the names.
        EXPECT_EQ(TempTree::entries(tree.tempo()), c.after);
        // The names alone would not show which file was overwritten. Each survivor must still hold
        // "old " and its own name, for example "old A.BMP" beside an a.bmp that holds "new".
        for (const QString& name : c.after) {
            const bool isCopy = name == QString::fromUtf8(c.to);
            EXPECT_EQ(TempTree::read(inTempo(name)), isCopy ? "new" : "old " + name.toUtf8())
                << name.toStdString();
        }
    }
}

TEST_F(HostFileSystemTest, AReadOnlyCaseVariantStopsAReplacingCopy) {
    TempTree::write(tree.root() + "/source.bmp", "new");
    const platform::WindowsPath source = *tree.drives().toWindows(tree.root() + "/source.bmp");
    TempTree::write(inTempo("A.BMP"), "kept");
    makeReadOnly(inTempo("A.BMP"));

    // Replacing would have to delete A.BMP, which is read-only, so the copy is refused before
    // anything is written and no a.bmp appears. With Keep only the exact name a.bmp is examined;
    // it does not exist, so the copy goes ahead.
    EXPECT_FALSE(files.copyFile(asWindows(source), asWindows(kTempo + "\\a.bmp"), kReplace));
    EXPECT_EQ(TempTree::entries(tree.tempo()), QStringList{"A.BMP"});
    EXPECT_TRUE(files.copyFile(asWindows(source), asWindows(kTempo + "\\a.bmp"), kKeep));
    EXPECT_EQ(TempTree::entries(tree.tempo()), (QStringList{"A.BMP", "a.bmp"}));
    EXPECT_EQ(TempTree::read(inTempo("A.BMP")), "kept");
}

TEST_F(HostFileSystemTest, MakesAndRemovesOneFolderLevel) {
    const QString pelvar = QStringLiteral("C:\\WINDOWS\\TEMP\\Pelvar");
    EXPECT_TRUE(files.makeDir(asWindows(pelvar)));
    EXPECT_TRUE(QFileInfo(tree.driveC() + "/Windows/Temp/Pelvar").isDir());
    EXPECT_FALSE(files.makeDir(asWindows(pelvar))) << "exists already";
    // Only the last component may be new. With the parent No missing the call fails, and the next
    // check makes sure that the parent was not created on the way.
    EXPECT_FALSE(files.makeDir(asWindows(QStringLiteral("C:\\Windows\\Temp\\No\\Such"))));
    EXPECT_FALSE(QFileInfo::exists(tree.driveC() + "/Windows/Temp/No"));
    EXPECT_FALSE(files.makeDir(asWindows(QStringLiteral("Q:\\x"))));

    TempTree::write(tree.driveC() + "/Windows/Temp/Pelvar/a.jpg", "x");
    EXPECT_FALSE(files.removeDir(asWindows(pelvar))) << "not empty";
    EXPECT_FALSE(files.removeDir(asWindows(pelvar + "\\a.jpg"))) << "a file";
    QFile::remove(tree.driveC() + "/Windows/Temp/Pelvar/a.jpg");
    // The folder was made as Pelvar and is removed as PELVAR, so removal finds it by the same
    // lookup that ignores case.
    EXPECT_TRUE(files.removeDir(asWindows(QStringLiteral("c:\\windows\\temp\\PELVAR"))));
    EXPECT_FALSE(QFileInfo::exists(tree.driveC() + "/Windows/Temp/Pelvar"));
    EXPECT_FALSE(files.removeDir(asWindows(pelvar))) << "gone";
}

TEST_F(HostFileSystemTest, DeleteMatchingLeavesReadOnlyFilesAndFolders) {
    TempTree::write(inTempo("a.bmp"), "a");
    TempTree::write(inTempo("B.BMP"), "b");
    TempTree::write(inTempo("readme"), "no dot");
    TempTree::write(inTempo("locked.bmp"), "read-only");
    makeReadOnly(inTempo("locked.bmp"));
    ASSERT_TRUE(QDir().mkdir(inTempo("sub.bmp")));

    // A read-only file makes the result false but does not stop the loop: the other three files
    // still go, including readme, which *.* matches without a dot. The folder sub.bmp matches too,
    // but is skipped and does not count as a failure.
    EXPECT_FALSE(files.deleteMatching(asWindows(kTempo + "\\*.*"))) << "the read-only file failed";
    EXPECT_EQ(TempTree::entries(tree.tempo()), (QStringList{"locked.bmp", "sub.bmp"}));
    // As at close: the folder cannot go while the read-only file is there.
    ASSERT_TRUE(QDir().rmdir(inTempo("sub.bmp")));
    EXPECT_FALSE(files.removeDir(asWindows(kTempo)));
    EXPECT_TRUE(QFileInfo(tree.tempo()).isDir());
}

TEST_F(HostFileSystemTest, DeleteMatchingTakesOnlyThePattern) {
    TempTree::write(inTempo("a.bmp"), "a");
    TempTree::write(inTempo("B.BMP"), "b");
    TempTree::write(inTempo("c.jpg"), "c");
    EXPECT_TRUE(files.deleteMatching(asWindows(kTempo + "\\*.bmp")));
    EXPECT_EQ(TempTree::entries(tree.tempo()), QStringList{"c.jpg"});
    EXPECT_FALSE(files.deleteMatching(asWindows(kTempo + "\\*.bmp"))) << "nothing matched";
    // A missing folder still resolves to a host path, but it has no entries, so nothing matches.
    // The bare *.* in the next check has no backslash to split at and is refused, so no default
    // folder is ever emptied.
    EXPECT_FALSE(files.deleteMatching(asWindows(kTempo + "\\Missing\\*.*")));
    EXPECT_FALSE(files.deleteMatching(asWindows(QStringLiteral("*.*"))));
    EXPECT_EQ(TempTree::entries(tree.tempo()), QStringList{"c.jpg"});
}

TEST_F(HostFileSystemTest, CopyReplacesTheDestinationAndLeavesNoTemporaryFile) {
    const QString source = tree.root() + "/Mes documents/photo de vacances.jpg";
    ASSERT_TRUE(QDir().mkpath(tree.root() + "/Mes documents"));
    // Copying goes in chunks of 65536 bytes, so this content takes three full chunks and a last
    // one of 3392 bytes. That covers both the repeated reads and the short final one.
    const QByteArray content(200000, 'p');  // more than one chunk
    TempTree::write(source, content);
    TempTree::write(inTempo("photo de vacances.jpg"), "older copy");
    const platform::WindowsPath sourceWindows = *tree.drives().toWindows(source);

    EXPECT_TRUE(files.copyFile(asWindows(sourceWindows),
                               asWindows(kTempo + "\\photo de vacances.jpg"), kReplace));
    EXPECT_EQ(TempTree::read(inTempo("photo de vacances.jpg")), content);
    // Exactly one entry may remain: the temporary file the copy is written to has been renamed
    // over the old one.
    EXPECT_EQ(TempTree::entries(tree.tempo()), QStringList{"photo de vacances.jpg"});
    EXPECT_TRUE(QFileInfo(inTempo("photo de vacances.jpg")).isWritable())
        << "the copy must be removable at close";
    EXPECT_EQ(TempTree::read(source), content) << "the original is untouched";
}

TEST_F(HostFileSystemTest, FailedCopiesLeaveNothingBehind) {
    TempTree::write(tree.root() + "/a.bmp", "a");
    TempTree::write(inTempo("kept.bmp"), "kept");
    makeReadOnly(inTempo("kept.bmp"));
    ASSERT_TRUE(QDir().mkdir(tree.root() + "/folder.bmp"));
    // Opening a pipe for reading waits until something opens it for writing. The copy must turn it
    // down by its file type before opening it, or this test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.root() + "/pipe.bmp").constData(), 0600), 0);
    const QString z = tree.drives().toWindows(tree.root())->text();

    // The rows fail at different points: the first three because the source is not a regular file,
    // the others because of the destination. For kTempo alone, the last component TEMPO is taken
    // as the file name, and the entry found under it is a folder.
    const struct {
        QString from;
        QString to;
    } cases[] = {
        {z + "\\missing.bmp", kTempo + "\\missing.bmp"},
        {z + "\\folder.bmp", kTempo + "\\folder.bmp"},
        {z + "\\pipe.bmp", kTempo + "\\pipe.bmp"},  // would block a plain read
        {z + "\\a.bmp", kTempo + "\\No Folder\\a.bmp"},
        {z + "\\a.bmp", kTempo + "\\kept.bmp"},  // read-only destination
        {z + "\\a.bmp", kTempo},                 // a folder as destination
        {z + "\\a.bmp", "Q:\\a.bmp"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(files.copyFile(asWindows(c.from), asWindows(c.to), kReplace))
            << c.from.toStdString();
    }
    EXPECT_EQ(TempTree::entries(tree.tempo()), QStringList{"kept.bmp"});
    EXPECT_EQ(TempTree::read(inTempo("kept.bmp")), "kept");
}

// The expected order ignores case: a.bmp, B.BMP, c.bmp. By character codes B.BMP would come first.
// The folder folder.bmp fits *.bmp but is left out because only files are listed.
TEST_F(HostFileSystemTest, ListsMatchingFileNamesInAStableOrder) {
    for (const char* name : {"c.bmp", "B.BMP", "a.bmp", "d.jpg", "readme"}) {
        TempTree::write(inTempo(name), name);
    }
    ASSERT_TRUE(QDir().mkdir(inTempo("folder.bmp")));
    const struct {
        QString pattern;
        QStringList names;
    } cases[] = {
        {kTempo + "\\*.bmp", {"a.bmp", "B.BMP", "c.bmp"}},
        {kTempo + "\\*.BMP", {"a.bmp", "B.BMP", "c.bmp"}},
        {kTempo + "\\*.*", {"a.bmp", "B.BMP", "c.bmp", "d.jpg", "readme"}},
        {kTempo + "\\?.jpg", {"d.jpg"}},
        {kTempo + "\\*.png", {}},
        {kTempo + "\\Missing\\*.bmp", {}},
        {"Q:\\*.bmp", {}},
    };
    // A pattern without matches, a missing folder and an unknown drive all give an empty list, so
    // a caller cannot tell them apart by the result.
    for (const auto& c : cases) {
        EXPECT_EQ(files.listMatching(asWindows(c.pattern)), c.names) << c.pattern.toStdString();
    }
}

}  // namespace
