#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/DriveMap.h"
#include "platform/WindowsPath.h"
#include "testmain/QtPrint.h"

namespace platform::test {

// A Windows-form path from a test's own text.
inline WindowsPath asWindows(const QString& text) {
    return WindowsPath(text);
}
inline WindowsPath asWindows(const WindowsPath& path) {
    return path;
}

// A temporary folder holding a drive_c with Windows/Temp/Tempo, removed at the
// end (read-only files included).
class TempTree {
  public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    QString root() const { return dir_.path(); }
    QString driveC() const { return root() + QStringLiteral("/drive_c"); }
    QString tempo() const { return driveC() + QStringLiteral("/Windows/Temp/Tempo"); }
    DriveMap drives() const { return DriveMap(driveC()); }

    static void write(const QString& hostPath, const QByteArray& content);
    static QByteArray read(const QString& hostPath);
    // Every entry name of a folder, sorted.
    static QStringList entries(const QString& hostFolder);

  private:
    QTemporaryDir dir_;
};

}  // namespace platform::test
