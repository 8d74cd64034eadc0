#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "frontend/core/Form1Logic.h"
#include "frontend/core/tests/PlainControls.h"
#include "platform/DriveMap.h"
#include "platform/HostFileSystem.h"
#include "platform/HostProcessStarter.h"
#include "shortnames/ShortNames.h"
#include "testmain/QtPrint.h"

namespace frontend::test {

// An answer standing for a picked file whose host path has no Windows form.
inline const QString kNoWindowsForm = QStringLiteral("<no Windows form>");

// Answers the file dialog from a script and remembers the filters it was shown.
class ScriptedPicker : public platform::FilePicker {
  public:
    QStringList answers;
    QStringList filtersShown;
    platform::PickedFile pickFile(const QString& nameFilter) override;
};

// The real file system, counting the copies made through it.
class CountingFiles : public platform::FileSystem {
  public:
    explicit CountingFiles(platform::FileSystem& real) : real_(real) {}
    int copies = 0;
    bool makeDir(const platform::WindowsPath& path) override { return real_.makeDir(path); }
    bool removeDir(const platform::WindowsPath& path) override { return real_.removeDir(path); }
    bool deleteMatching(const platform::WindowsPath& pattern) override {
        return real_.deleteMatching(pattern);
    }
    bool copyFile(const platform::WindowsPath& from, const platform::WindowsPath& to,
                  CaseVariants variants) override;
    QStringList listMatching(const platform::WindowsPath& pattern) override {
        return real_.listMatching(pattern);
    }

  private:
    platform::FileSystem& real_;
};

// The real process starter, counting the starts made through it.
class CountingStarter : public platform::ProcessStarter {
  public:
    explicit CountingStarter(platform::ProcessStarter& real) : real_(real) {}
    int starts = 0;
    std::unique_ptr<platform::RunningProcess> start(const platform::WindowsPath& program,
                                                    const QStringList& arguments) override;

  private:
    platform::ProcessStarter& real_;
};

// The window's logic on a real private drive C: (under XDG_DATA_HOME), with a
// recording program standing in for the converter in its own program folder.
class WindowOnDrive : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A file under the test's own picture folder (host form), made with its folders.
    QString makeFile(const QString& relative, const QByteArray& contents = "image");
    QString pictures(const QString& relative = {}) const;
    QString windows(const QString& hostPath) const;  // Z:\... form
    QString driveC(const QString& relative) const;   // host path inside drive C:
    QString stagingHost() const { return driveC("Windows/Temp/Tempo"); }
    QString resultHost() const { return driveC("Windows/Temp/Pelvar"); }
    QStringList stagedNames() const;

    void pick(const QString& hostPath) { picker.answers << windows(hostPath); }
    // The converter's arguments once it has written them; nothing if it never does.
    std::optional<QStringList> converterArgs() const;
    QStringList converterSaw() const;
    void holdConverter(bool hold);
    void removeConverter();

    PlainControls controls;
    ScriptedPicker picker;
    shortnames::ShortNames names;
    std::unique_ptr<platform::DriveMap> drives;
    std::unique_ptr<platform::HostFileSystem> hostFiles;
    std::unique_ptr<platform::HostProcessStarter> hostStarter;
    std::unique_ptr<CountingFiles> files;
    std::unique_ptr<CountingStarter> starter;
    std::unique_ptr<Form1Logic> logic;

    QTemporaryDir programDir;
    QTemporaryDir pictureDir;
};

}  // namespace frontend::test
