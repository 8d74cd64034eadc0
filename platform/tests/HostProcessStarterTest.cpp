/*
 * Starts a real recording program through HostProcessStarter, inside or outside a temporary drive
 * C:, and checks what that program writes about itself. The fixture passes the output file and an
 * optional hold file through the environment, which belongs to the whole test process, so both are
 * set before a start and cleared afterwards. The recorder writes its streams and progress files
 * first, renames the finished argument file into place, waits on the hold file if there is one,
 * and writes the .done file last. Tests rely on that order: once arguments can be read, the
 * earlier reports are complete.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <functional>

#include <gtest/gtest.h>

#include "platform/HostProcessStarter.h"
#include "platform/tests/TempTree.h"
#include "shortnames/ShortNames.h"

namespace {

using platform::test::asWindows;

using platform::HostFileSystem;
using platform::HostProcessStarter;
using platform::RunningProcess;
using platform::test::TempTree;

// Waits for something the started process does; the bound only keeps a broken
// build from hanging the test run.
bool eventually(const std::function<bool()>& done) {
    // 3000 rounds of 10 ms give about 30 seconds; the condition is asked once more after the last
    // sleep.
    for (int i = 0; i < 3000; ++i) {
        if (done()) {
            return true;
        }
        QThread::msleep(10);
    }
    return done();
}

class HostProcessStarterTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(programs()));
        // The copy has no .exe extension, as a host build would, while the tests mostly ask for
        // ConvertImg.exe.
        ASSERT_TRUE(QFile::copy(QStringLiteral(RECORD_ARGS_PROGRAM), programs() + "/ConvertImg"));
        qputenv("RECORD_ARGS_FILE", QFile::encodeName(argsFile()));
        // A hold value inherited from outside would make each recorder wait for a file that no
        // test creates.
        qunsetenv("RECORD_ARGS_HOLD");
    }
    void TearDown() override {
        qunsetenv("RECORD_ARGS_FILE");
        qunsetenv("RECORD_ARGS_HOLD");
    }

    QString programs() const { return tree.driveC() + "/Programmes"; }
    QString argsFile() const { return tree.root() + "/args.txt"; }
    // The recorder where it was built, outside the temporary drive C:, so that a start from there
    // is covered too.
    platform::WindowsPath recorder() const {
        return *tree.drives().toWindows(QStringLiteral(RECORD_ARGS_PROGRAM));
    }

    // The arguments the recording program received, once it has written them.
    QStringList recordedArguments() const {
        // The recorder renames a finished file to this name, so its existence means that all
        // arguments are in it. On a timeout the marker differs from any list a test expects, where
        // an empty list could pass for a start without arguments.
        if (!eventually([this] { return QFileInfo::exists(argsFile()); })) {
            return {QStringLiteral("<nothing recorded>")};
        }
        QStringList lines = QString::fromUtf8(TempTree::read(argsFile())).split('\n');
        // Every argument ends in a newline, so "a\n\n" splits into "a", "" and "": only the last
        // piece is dropped, and an empty argument survives.
        lines.removeLast();  // after the final newline
        return lines;
    }

    TempTree tree;
    shortnames::ShortNames names;
    // Built from tree and names, and starter from files, so the declaration order of these four
    // members matters.
    HostFileSystem files{tree.drives(), &names};
    HostProcessStarter starter{files};
};

TEST_F(HostProcessStarterTest, TurnsPathArgumentsIntoHostPathsOneArgumentEach) {
    TempTree::write(tree.tempo() + "/photo de vacances.jpg", "x");
    // Gives C:\WINDOWS\TEMP\TEMPO\PHOTOD~1.JPG and records the given name, which the starter needs
    // to get back to the file on disk.
    names.sPath = QStringLiteral("C:\\Windows\\Temp\\Tempo\\photo de vacances.jpg");
    names.MakeShortPath();
    ASSERT_TRUE(QDir().mkpath(tree.driveC() + "/Windows/Temp/Pelvar"));

    // Options with a leading slash, plain words and the empty string must pass unchanged. The
    // paths cover a wildcard, an issued short name, a file that does not exist yet, a Z: path and
    // an existing folder.
    const QStringList arguments = {
        "/jpg",
        "/S",
        "/Fact=80",
        "C:\\WINDOWS\\TEMP\\TEMPO\\*.BMP",
        names.sPath,
        "C:\\WINDOWS\\TEMP\\TEMPO\\A NEW NAME.BMP",
        "Z:\\home\\ana\\Mes images\\a b.bmp",
        "two words",
        "",
        "C:\\Windows\\Temp\\Pelvar",
    };
    const std::unique_ptr<RunningProcess> process = starter.start(recorder(), arguments);
    ASSERT_NE(process, nullptr);
    // Existing folders take their spelling from the disk (TEMPO becomes Tempo), while the wildcard
    // stays unexpanded and the new name keeps its capitals. Z: stands for the host's root.
    // Arguments with blanks still arrive as one.
    EXPECT_EQ(recordedArguments(), (QStringList{
                                       "/jpg",
                                       "/S",
                                       "/Fact=80",
                                       tree.tempo() + "/*.BMP",
                                       tree.tempo() + "/photo de vacances.jpg",
                                       tree.tempo() + "/A NEW NAME.BMP",
                                       "/home/ana/Mes images/a b.bmp",
                                       "two words",
                                       "",
                                       tree.driveC() + "/Windows/Temp/Pelvar",
                                   }));
}

TEST_F(HostProcessStarterTest, FindsTheProgramOrRefusesToStart) {
    TempTree::write(programs() + "/notes.txt", "not a program");
    const struct {
        QString program;
        bool starts;
    } cases[] = {
        {"C:\\Programmes\\ConvertImg.exe", true},  // the host build has no .exe
        {"C:\\PROGRAMMES\\CONVERTIMG.EXE", true},
        {"C:\\Programmes\\ConvertImg", true},
        {"C:\\Programmes\\Missing.exe", false},
        {"C:\\Programmes\\notes.txt", false},  // not executable
        {"C:\\Programmes", false},
        {"D:\\Programmes\\ConvertImg.exe", false},
        {"ConvertImg.exe", false},  // never looked up along PATH
        {"", false},
    };
    for (const auto& c : cases) {
        // The file left by the previous case would satisfy the wait at once and hide a program
        // that recorded nothing.
        QFile::remove(argsFile());
        const std::unique_ptr<RunningProcess> process =
            starter.start(asWindows(c.program), {QStringLiteral("/bmp")});
        EXPECT_EQ(process != nullptr, c.starts) << c.program.toStdString();
        // Refused cases are not waited for, since each would use up the full bound of eventually.
        if (c.starts) {
            EXPECT_EQ(recordedArguments(), QStringList{"/bmp"}) << c.program.toStdString();
        }
    }
}

TEST_F(HostProcessStarterTest, APathWithoutHostFormStartsNothing) {
    const platform::WindowsPath program =
        asWindows(QStringLiteral("C:\\Programmes\\ConvertImg.exe"));
    // One argument on a drive that has no host form refuses the whole start, even when it stands
    // between arguments that can be converted.
    EXPECT_EQ(starter.start(program, {"/jpg", "D:\\Img\\*.bmp", "C:\\Windows\\Temp\\Pelvar"}),
              nullptr);
    EXPECT_EQ(starter.start(program, {"/jpg", "Q:\\a.bmp"}), nullptr);
    // Only the start below ran: the first arguments recorded are its own.
    ASSERT_NE(starter.start(program, {"/end"}), nullptr);
    EXPECT_EQ(recordedArguments(), QStringList{"/end"});
}

TEST_F(HostProcessStarterTest, ReportsRunningUntilTheProcessEnds) {
    const QString release = tree.root() + "/release";
    // Must be set before the start. The recorder then stays alive after writing its arguments
    // until the release file exists, for about 60 seconds at most.
    qputenv("RECORD_ARGS_HOLD", QFile::encodeName(release));
    const std::unique_ptr<RunningProcess> process =
        starter.start(asWindows(QStringLiteral("C:\\Programmes\\ConvertImg.exe")), {"/hold"});
    ASSERT_NE(process, nullptr);
    // Waiting for the arguments proves that the program itself is running before its state is
    // asked for.
    ASSERT_EQ(recordedArguments(), QStringList{"/hold"});
    EXPECT_TRUE(process->isRunning());
    EXPECT_TRUE(process->isRunning()) << "asking again changes nothing";

    TempTree::write(release, "go");
    EXPECT_TRUE(eventually([&] { return !process->isRunning(); }));
    // The recorder writes this file just before it returns, so it must exist once the process is
    // reported as ended.
    EXPECT_TRUE(QFileInfo::exists(argsFile() + ".done"));
    EXPECT_FALSE(process->isRunning());
}

// The window's own terminal, if it has one, is not the converter's: started from
// the window it always reports in its own progress window, which it is asked
// for whatever the window's own environment says.
TEST_F(HostProcessStarterTest, StandardStreamsLeadToTheNullDeviceAndTheWindowIsAskedFor) {
    // A value that the child must not inherit: the starter has to replace it with "window".
    qputenv("CONVERTIMG_PROGRESS", "none");
    ASSERT_NE(starter.start(asWindows(QStringLiteral("C:\\Programmes\\ConvertImg.exe")), {"/x"}),
              nullptr);
    // The streams and progress files are written before the argument file appears, so this wait
    // covers them as well.
    ASSERT_EQ(recordedArguments(), QStringList{"/x"});
    const QStringList streams =
        QString::fromUtf8(TempTree::read(argsFile() + ".streams")).split('\n', Qt::SkipEmptyParts);
    // One line each for standard input, output and error, in that order.
    EXPECT_EQ(streams, QStringList({"/dev/null", "/dev/null", "/dev/null"}));
    // TearDown clears only the two RECORD_ARGS variables, so this one is cleared here.
    qunsetenv("CONVERTIMG_PROGRESS");
    EXPECT_EQ(TempTree::read(argsFile() + ".progress"), "window\n");
}

TEST_F(HostProcessStarterTest, TheProcessOutlivesItsHandle) {
    const QString release = tree.root() + "/release";
    qputenv("RECORD_ARGS_HOLD", QFile::encodeName(release));
    std::unique_ptr<RunningProcess> process =
        starter.start(asWindows(QStringLiteral("C:\\Programmes\\ConvertImg.exe")), {"/hold"});
    ASSERT_NE(process, nullptr);
    ASSERT_EQ(recordedArguments(), QStringList{"/hold"});
    // The handle goes while the program is still held. If dropping it ended the process, the .done
    // file awaited below would never appear.
    process.reset();

    TempTree::write(release, "go");
    EXPECT_TRUE(eventually([&] { return QFileInfo::exists(argsFile() + ".done"); }));
}

}  // namespace
