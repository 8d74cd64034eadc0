// Opening and closing the window on a real drive: the defaults, the result
// folder, and the staging clean-up (now, or once staged converters have ended).
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "frontend/core/tests/WindowOnDrive.h"

namespace frontend::test {
namespace {

// Form_Load leaves this text in the status line. The closing tests compare against it to show that
// Form_Unload wrote no message of its own.
const QString kStartText = QString::fromUtf8("Résultat en C:\\Windows\\Temp\\Pelvar");

class Load : public WindowOnDrive {};

TEST_F(Load, SetsTheFoldersAndRestoresEveryDefault) {
    // One non-default button from each of the four groups, and a slider away from 80, so the
    // checks below prove a reset and not just an untouched start.
    controls.check("Option9");
    controls.check("Option22");
    controls.check("Option23");
    controls.check("Option25");
    controls.setSliderValue(10);

    logic->Form_Load();

    EXPECT_EQ(logic->chemin, windows(programDir.path()));
    EXPECT_EQ(logic->tempora, "C:\\Windows\\Temp\\Tempo");
    EXPECT_EQ(logic->result, "C:\\Windows\\Temp\\Pelvar");
    EXPECT_EQ(controls.checkedOptions(),
              (QStringList{"Option1", "Option17", "Option24", "Option26"}));
    EXPECT_EQ(controls.sliderValue(), 80);
    EXPECT_EQ(controls.statusText(), kStartText);
    EXPECT_TRUE(QFileInfo(resultHost()).isDir());
    // Loading only sets the path of the staging folder; the folder itself must not exist yet.
    EXPECT_FALSE(QFileInfo::exists(stagingHost()));
}

enum class ResultFolder { Exists, BlockedByAFile };

class LoadWithResultFolder : public WindowOnDrive,
                             public ::testing::WithParamInterface<ResultFolder> {};

TEST_P(LoadWithResultFolder, GivesNoMessage) {
    if (GetParam() == ResultFolder::Exists) {
        ASSERT_TRUE(QDir().mkpath(resultHost()));
        // A result from an earlier session, which loading must leave in place.
        QFile kept(resultHost() + "/ancien.jpg");
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    } else {
        // A plain file under the folder's name keeps the folder from being made. Loading must
        // still finish with the usual text and defaults, and leave the file as it is.
        QFile blocker(resultHost());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    logic->Form_Load();

    EXPECT_EQ(controls.statusText(), kStartText);
    EXPECT_EQ(controls.sliderValue(), 80);
    EXPECT_TRUE(controls.isChecked("Option17"));
    if (GetParam() == ResultFolder::Exists) {
        EXPECT_TRUE(QFileInfo::exists(resultHost() + "/ancien.jpg"));
    } else {
        EXPECT_TRUE(QFileInfo(resultHost()).isFile());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadWithResultFolder,
                         ::testing::Values(ResultFolder::Exists, ResultFolder::BlockedByAFile));

class Unload : public WindowOnDrive {
  protected:
    // The base SetUp has to run first because it creates logic. The counter is raised on each
    // signal, so the tests can tell a single report from a repeated one.
    void SetUp() override {
        WindowOnDrive::SetUp();
        logic->Form_Load();
        QObject::connect(logic.get(), &Form1Logic::cleanupFinished, [this] { ++finished; });
    }
    // ASSERT_TRUE leaves only this helper, so if the file cannot be opened the test is marked as
    // failed but its body goes on.
    void putInStaging(const QString& name) {
        QDir().mkpath(stagingHost());
        QFile file(stagingHost() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("copie");
    }
    // Runs the event loop until the deferred clean-up reports, or the guard ends it.
    void waitForCleanup() {
        // A signal that has already been sent would not end a loop started after it, and the wait
        // would then last the full 30 seconds.
        if (finished > 0) {
            return;
        }
        QEventLoop loop;
        QObject::connect(logic.get(), &Form1Logic::cleanupFinished, &loop, &QEventLoop::quit);
        // The guard only ends the wait; the caller's check of finished is what turns a missing
        // signal into a failure.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    int finished = 0;
};

TEST_F(Unload, EmptiesAndRemovesTheStagingFolder) {
    putInStaging("a.bmp");
    // A name without an extension checks that the clean-up is not limited to names with a dot. If
    // this file stayed, the folder could not go either.
    putInStaging("LISEZMOI");
    logic->Form_Unload();
    EXPECT_FALSE(QFileInfo::exists(stagingHost()));
    EXPECT_FALSE(logic->cleanupPending());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(controls.statusText(), kStartText);
    EXPECT_TRUE(QFileInfo(resultHost()).isDir());
}

TEST_F(Unload, LeavesAReadOnlyCopyAndItsFolderWithoutAMessage) {
    putInStaging("verrou.bmp");
    // Without write permission the copy must survive the clean-up, and its folder stays because it
    // is not empty. The clean-up still reports once that it has finished.
    ASSERT_TRUE(QFile::setPermissions(stagingHost() + "/verrou.bmp",
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    logic->Form_Unload();
    EXPECT_TRUE(QFileInfo::exists(stagingHost() + "/verrou.bmp"));
    EXPECT_TRUE(QFileInfo(stagingHost()).isDir());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(controls.statusText(), kStartText);
}

TEST_F(Unload, WithoutAStagingFolderGivesNoMessage) {
    logic->Form_Unload();
    // The finished signal comes even when there was nothing to delete, so a listener can rely on
    // it after a plain close.
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(controls.statusText(), kStartText);
}

TEST_F(Unload, WaitsForAConverterRunningOnStagedCopies) {
    controls.check("Option23");
    pick(makeFile("Documents and Settings/ana/photo de vacances.bmp"));
    // The hold must be in place before the run starts, or the converter could exit before the
    // window is closed.
    holdConverter(true);
    logic->Command1_Click();
    // Waiting for the arguments proves that the converter is already running when Form_Unload is
    // called.
    ASSERT_TRUE(converterArgs().has_value());

    logic->Form_Unload();
    EXPECT_TRUE(logic->cleanupPending());
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(stagedNames(), QStringList{"photo de vacances.bmp"});

    // A second close while waiting changes nothing.
    logic->Form_Unload();
    EXPECT_EQ(finished, 0);

    // Once released, the converter exits and the end of its process reaches the logic through the
    // event loop, which waitForCleanup runs.
    holdConverter(false);
    waitForCleanup();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(logic->cleanupPending());
    EXPECT_FALSE(QFileInfo::exists(stagingHost()));
}

// The run reads Images/a.bmp in its own place, so the old copy in the staging folder can be
// deleted at once, even though the converter is still held.
TEST_F(Unload, DoesNotWaitForAConverterOnAnOriginal) {
    putInStaging("ancien.bmp");
    controls.check("Option23");
    pick(makeFile("Images/a.bmp"));
    holdConverter(true);
    logic->Command1_Click();
    ASSERT_TRUE(converterArgs().has_value());

    logic->Form_Unload();
    EXPECT_FALSE(logic->cleanupPending());
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(QFileInfo::exists(stagingHost()));
}

}  // namespace
}  // namespace frontend::test
