#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include "platform/ProgramFolder.h"

namespace {

TEST(ProgramFolder, IsTheExecutablesFolderInWindowsForm) {
    int argc = 1;
    char name[] = "platform_test";
    char* argv[] = {name, nullptr};
    const QCoreApplication app(argc, argv);
    const QString host = QCoreApplication::applicationDirPath();

    const QString outside =
        platform::programFolderWindows(platform::DriveMap("/no/such/drive_c")).text();
    EXPECT_EQ(outside, "Z:" + QString(host).replace('/', '\\'));
    EXPECT_FALSE(outside.endsWith('\\'));

    // The program inside drive C: gets a C: path.
    const QString parent = QDir::cleanPath(host + "/..");
    const QString inside = platform::programFolderWindows(platform::DriveMap(parent)).text();
    EXPECT_EQ(inside, "C:\\" + QDir(host).dirName());

    // The drive's own root has no trailing backslash either.
    EXPECT_EQ(platform::programFolderWindows(platform::DriveMap(host)).text(),
              QStringLiteral("C:"));
}

}  // namespace
