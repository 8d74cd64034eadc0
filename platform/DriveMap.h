#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/WindowsPath.h"

namespace platform {

// The host as a Windows machine with two drives: C: is a private folder of the
// user (drive_c), Z: is the host's root. Only the mapping: nothing here looks
// at the disk except forUser(), which creates drive C:.
class DriveMap {
  public:
    explicit DriveMap(const QString& driveCRoot);

    // Drive C: in the user's data folder, created (mode 0700) with Windows/Temp.
    static DriveMap forUser();

    QString driveCRoot() const { return driveCRoot_; }

    // A path inside drive_c becomes C:\..., every other absolute host path
    // Z:\... . No Windows form (nullopt) for a relative path or a component
    // holding a backslash.
    std::optional<WindowsPath> toWindows(const QString& hostAbsolutePath) const;

    // The plain mapping of a Windows-form path, without looking at the disk
    // (case kept as written). Empty when the path has no host form.
    QString toHostLiteral(const WindowsPath& windowsPath) const;

    // A Windows-form path split into the host folder of its drive and its
    // components ("." dropped, ".." never climbing above the drive's root).
    struct Split {
        QString driveRoot;  // host folder, no trailing slash except "/"
        QString drive;      // "C:" or "Z:", upper case
        QStringList components;
    };
    std::optional<Split> split(const WindowsPath& windowsPath) const;

  private:
    bool hasDriveC() const;

    QString driveCRoot_;
};

}  // namespace platform
