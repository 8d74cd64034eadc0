#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

#include "platform/WindowsPath.h"

// The host as the logic sees it. Every path crossing these interfaces is a
// WindowsPath (C:\Windows\Temp\Tempo\A.BMP); only implementations turn them
// into host paths.
namespace platform {

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // One level; false when it exists already or cannot be made.
    virtual bool makeDir(const WindowsPath& path) = 0;
    // Only an empty folder.
    virtual bool removeDir(const WindowsPath& path) = 0;
    // Deletes every file matching a folder followed by a wildcard pattern
    // (C:\X\*.*). A read-only file is not deleted. False if any deletion failed
    // or nothing matched.
    virtual bool deleteMatching(const WindowsPath& pattern) = 0;
    // Replaces an existing destination of exactly that name. The host may hold
    // names that differ only by case (a.bmp beside A.BMP), which Windows takes
    // for one: variants says what becomes of those.
    enum class CaseVariants {
        Replace,  // as on Windows: they are the destination, replaced by the copy
        Keep,     // they stay beside the copy
    };
    virtual bool copyFile(const WindowsPath& from, const WindowsPath& to,
                          CaseVariants variants) = 0;
    // Names (last component only) of the files matching a folder followed by a
    // wildcard pattern, names compared without regard to case.
    virtual QStringList listMatching(const WindowsPath& pattern) = 0;
};

class RunningProcess {
  public:
    virtual ~RunningProcess() = default;
    virtual bool isRunning() = 0;
};

class ProcessStarter {
  public:
    virtual ~ProcessStarter() = default;
    // Starts program with arguments, never through a shell, without waiting.
    // Arguments of the form X:\... are paths; the last component of a source may
    // be a wildcard pattern. Returns nullptr when the start fails.
    virtual std::unique_ptr<RunningProcess> start(const WindowsPath& program,
                                                  const QStringList& arguments) = 0;
};

// What the file dialog gave back.
struct PickedFile {
    PickedFile(WindowsPath picked = {}) : path(std::move(picked)) {}
    static PickedFile withoutWindowsForm() {
        PickedFile picked;
        picked.noWindowsForm = true;
        return picked;
    }
    WindowsPath path;  // empty when nothing was picked
    // A file was picked whose host path cannot be written in Windows form, so it
    // cannot be handed to the converter.
    bool noWindowsForm = false;
};

class FilePicker {
  public:
    virtual ~FilePicker() = default;
    // Shows a modal file-open dialog with one name filter such as
    // "Images Bmp (*.bmp)".
    virtual PickedFile pickFile(const QString& nameFilter) = 0;
};

// What the main window's logic needs of the host.
struct Host {
    FileSystem& files;
    ProcessStarter& processes;
    FilePicker& picker;
    WindowsPath programFolder;  // no trailing backslash
};

}  // namespace platform
