#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/DriveMap.h"
#include "platform/Host.h"

namespace shortnames {
class ShortNames;
}

namespace platform {

// The file operations on the host's real disk, with Windows-form paths: names
// found without regard to case, and 8.3 names that ShortNames issued found
// under the long names they stand for.
class HostFileSystem : public FileSystem {
  public:
    // names may be null (no short names resolved); it must outlive this object.
    HostFileSystem(const DriveMap& drives, const shortnames::ShortNames* names);

    // The host path of a Windows-form path. Each existing component is found
    // without regard to case (an exact match preferred); a short name that
    // ShortNames issued resolves to the file it was issued for (the entry named
    // as the file it shortened, an exact match preferred); components that do
    // not exist are kept as written. nullopt when the path has no host form.
    std::optional<QString> resolve(const WindowsPath& windowsPath) const;

    bool makeDir(const WindowsPath& path) override;
    bool removeDir(const WindowsPath& path) override;
    bool deleteMatching(const WindowsPath& pattern) override;
    bool copyFile(const WindowsPath& from, const WindowsPath& to, CaseVariants variants) override;
    QStringList listMatching(const WindowsPath& pattern) override;

    const DriveMap& drives() const { return drives_; }

  private:
    DriveMap drives_;
    const shortnames::ShortNames* names_;
};

}  // namespace platform
