/*
 * Runs Form1Logic on a real drive and lets tests watch a real converter process. SetUp clears old
 * folders, wraps the host file system and process starter in counters, installs the recording
 * program as ConvertImg and builds the logic last. Test and converter then meet through files in
 * programDir: hold keeps the process waiting, args.txt shows it has started and seen.txt lists
 * what lay beside its source. A hold must be set before the run, and seen.txt read only after
 * converterArgs has returned a value.
 */
#include "frontend/core/tests/WindowOnDrive.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace frontend::test {

namespace {

// Timers and the program folder need an application object.
class QtApplication : public ::testing::Environment {
  public:
    // QCoreApplication keeps using argc and argv after construction, so they are members that
    // outlive it.
    void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

  private:
    int argc_ = 1;
    char name_[16] = "frontend_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

// GoogleTest takes ownership of the environment and deletes it. The variable exists only so that
// the registration happens before main runs the tests.
[[maybe_unused]] ::testing::Environment* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new QtApplication);

// Generous: the recording program only has to start and write two small files.
constexpr int kConverterGuardMs = 30000;

void removeTree(const QString& path) {
    if (QFileInfo(path).isFile()) {
        QFile::remove(path);  // a test may block a folder's place with a file
        return;
    }
    QDir dir(path);
    if (!dir.exists()) {
        return;
    }
    // Read-only copies left by a test must not survive into the next one.
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Only the direct entries are changed. The execute bit matters for entries that are folders,
    // which cannot be entered without it.
    for (const QString& entry : entries) {
        QFile::setPermissions(dir.filePath(entry),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    dir.removeRecursively();
}

QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // The last line also ends in a newline, so "a\nb\n" splits into "a", "b" and an empty piece,
    // which is dropped. Empty lines in between are kept, as they stand for empty arguments.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

}  // namespace

platform::PickedFile ScriptedPicker::pickFile(const QString& nameFilter) {
    // The filter is recorded first, so it is remembered even when the script has no answer left.
    filtersShown << nameFilter;
    if (answers.isEmpty()) {
        return {};
    }
    const QString answer = answers.takeFirst();
    // Windows names cannot contain angle brackets, so this marker cannot clash with a real path.
    if (answer == kNoWindowsForm) {
        return platform::PickedFile::withoutWindowsForm();
    }
    return platform::WindowsPath(answer);
}

bool CountingFiles::copyFile(const platform::WindowsPath& from, const platform::WindowsPath& to,
                             CaseVariants variants) {
    // Counted before the call, so failed copies are included.
    ++copies;
    return real_.copyFile(from, to, variants);
}

std::unique_ptr<platform::RunningProcess> CountingStarter::start(
    const platform::WindowsPath& program, const QStringList& arguments) {
    // Attempts are counted, whether or not a process results.
    ++starts;
    return real_.start(program, arguments);
}

void WindowOnDrive::SetUp() {
    // A failed assertion in SetUp makes GoogleTest skip the test body, so no test runs on a
    // half-built fixture.
    ASSERT_TRUE(programDir.isValid());
    ASSERT_TRUE(pictureDir.isValid());
    // The drive map has to exist before the clean-up, since stagingHost and resultHost look up
    // their paths through it.
    drives = std::make_unique<platform::DriveMap>(platform::DriveMap::forUser());
    // Tests of one program share the drive: start each from a clean Windows\Temp.
    removeTree(stagingHost());
    removeTree(resultHost());

    hostFiles = std::make_unique<platform::HostFileSystem>(*drives, &names);
    hostStarter = std::make_unique<platform::HostProcessStarter>(*hostFiles);
    // The counters hold references to the host objects, and logic must be given the counters, or
    // copies and starts would stay at zero.
    files = std::make_unique<CountingFiles>(*hostFiles);
    starter = std::make_unique<CountingStarter>(*hostStarter);

    const QString converter = programDir.filePath("ConvertImg");
    ASSERT_TRUE(QFile::copy(QStringLiteral(RECORDING_CONVERTER), converter));
    QFile::setPermissions(converter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const std::optional<platform::WindowsPath> chemin = drives->toWindows(programDir.path());
    ASSERT_TRUE(chemin.has_value());
    logic = std::make_unique<Form1Logic>(controls,
                                         platform::Host{*files, *starter, picker, *chemin}, names);
}

void WindowOnDrive::TearDown() {
    // Releases a converter that a test left held. It does not wait for the process to end.
    holdConverter(false);
}

QString WindowOnDrive::pictures(const QString& relative) const {
    return relative.isEmpty() ? pictureDir.path() : pictureDir.filePath(relative);
}

QString WindowOnDrive::makeFile(const QString& relative, const QByteArray& contents) {
    QString path = pictures(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(contents);
    return path;
}

// A path without a Windows form fails the test and gives an empty string, so the caller can carry
// on.
QString WindowOnDrive::windows(const QString& hostPath) const {
    const std::optional<platform::WindowsPath> path = drives->toWindows(hostPath);
    EXPECT_TRUE(path.has_value()) << hostPath.toStdString();
    return path.value_or(platform::WindowsPath()).text();
}

QString WindowOnDrive::driveC(const QString& relative) const {
    return drives->driveCRoot() + u'/' + relative;
}

QStringList WindowOnDrive::stagedNames() const {
    QDir dir(stagingHost());
    if (!dir.exists()) {
        return {};
    }
    // Sorting by name lets tests compare the whole list.
    return dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// The recording program renames args.txt into place after seen.txt, so once it exists both are
// complete. The wait sleeps in this thread without running the event loop, and gives up after 30
// seconds. The file is not removed, so after a second run in one test this may still return the
// first run's arguments.
std::optional<QStringList> WindowOnDrive::converterArgs() const {
    const QString path = programDir.filePath("args.txt");
    QDeadlineTimer guard(kConverterGuardMs);
    while (!QFile::exists(path)) {
        if (guard.hasExpired()) {
            return std::nullopt;
        }
        QThread::msleep(10);
    }
    return readLines(path);
}

QStringList WindowOnDrive::converterSaw() const {
    return readLines(programDir.filePath("seen.txt"));
}

// Only the existence of the file counts; it stays empty.
void WindowOnDrive::holdConverter(bool hold) {
    const QString path = programDir.filePath("hold");
    if (hold) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    } else {
        QFile::remove(path);
    }
}

void WindowOnDrive::removeConverter() {
    ASSERT_TRUE(QFile::remove(programDir.filePath("ConvertImg")));
}

}  // namespace frontend::test
