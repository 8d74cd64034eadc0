/*
 * Checks the mapping between host paths and Windows-form paths in both directions. The mapping
 * tests compare text under an invented drive C: root that need not exist, because the mapping
 * works on the path alone. The last test is the one that touches the disk: it points XDG_DATA_HOME
 * at a temporary folder and only then lets forUser() create its folders there.
 */
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <ostream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/DriveMap.h"
#include "platform/tests/TempTree.h"

namespace {

using platform::DriveMap;
using platform::test::asWindows;

const QString kRoot = QStringLiteral("/data/conversion-images/drive_c");

struct RoundTrip {
    const char* name;
    QString host;
    QString windows;
};

void PrintTo(const RoundTrip& trip, std::ostream* os) {
    *os << trip.name;
}

class DriveMapRoundTrip : public testing::TestWithParam<RoundTrip> {};

// Running each pair both ways means the Windows text must be exactly the form toWindows() writes:
// an upper-case drive letter, and a trailing backslash only at a drive's root.
TEST_P(DriveMapRoundTrip, BothWays) {
    const DriveMap drives(kRoot);
    EXPECT_EQ(drives.toWindows(GetParam().host), asWindows(GetParam().windows));
    EXPECT_EQ(drives.toHostLiteral(asWindows(GetParam().windows)), GetParam().host);
}

// SiblingSharingThePrefix guards the folder boundary: ".../drive_cx/a.bmp" starts with the text of
// the root ".../drive_c" but lies outside it, so it belongs to Z:. A bare prefix comparison would
// put it on C:.
INSTANTIATE_TEST_SUITE_P(
    DriveMap, DriveMapRoundTrip,
    testing::Values(RoundTrip{"ResultFolder", kRoot + "/Windows/Temp/Pelvar",
                              "C:\\Windows\\Temp\\Pelvar"},
                    RoundTrip{"DriveCRoot", kRoot, "C:\\"},
                    RoundTrip{"HomeFileWithBlank", "/home/ana/Images/mon image.bmp",
                              "Z:\\home\\ana\\Images\\mon image.bmp"},
                    RoundTrip{"HostRoot", "/", "Z:\\"},
                    RoundTrip{"SiblingSharingThePrefix", kRoot + "x/a.bmp",
                              "Z:\\data\\conversion-images\\drive_cx\\a.bmp"}),
    [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// A backslash inside a host name would read as a separator in Windows form, so "a\b" could not be
// mapped back. It is refused both outside and inside drive C:.
TEST(DriveMapToWindows, HasNoFormForBackslashNamesOrRelativePaths) {
    const DriveMap drives(kRoot);
    EXPECT_EQ(drives.toWindows(QStringLiteral("/home/ana/a\\b/c.bmp")), std::nullopt);
    EXPECT_EQ(drives.toWindows(kRoot + "/Windows/x\\y.bmp"), std::nullopt);
    EXPECT_EQ(drives.toWindows(QStringLiteral("Images/a.bmp")), std::nullopt);
    EXPECT_EQ(drives.toWindows(QString()), std::nullopt);
    // Redundant slashes and dots are tidied first.
    EXPECT_EQ(drives.toWindows(kRoot + "//Windows/./Temp/"),
              asWindows(QStringLiteral("C:\\Windows\\Temp")));
}

// An empty root and "/" both mean that there is no drive C:. If "/" counted as one, every absolute
// host path would fall inside it and Z: would never be used.
TEST(DriveMapWithoutDriveC, MapsEverythingToZ) {
    for (const QString& root : {QString(), QStringLiteral("/")}) {
        const DriveMap drives(root);
        EXPECT_EQ(drives.toWindows(QStringLiteral("/home/a.bmp")),
                  asWindows(QStringLiteral("Z:\\home\\a.bmp")));
        EXPECT_EQ(drives.toHostLiteral(asWindows(QStringLiteral("C:\\Windows"))), QString());
    }
}

struct Literal {
    QString windows;
    QString host;  // empty: no host form
};

// Components are resolved in the text alone. For C:\Windows\..\Temp\.\a, ".." drops Windows and
// "." is skipped, which leaves Temp/a. A drive letter without a backslash after it is accepted
// only when it stands alone, as in "C:".
TEST(DriveMapToHostLiteral, MapsWithoutTheDisk) {
    const DriveMap drives(kRoot);
    const Literal cases[] = {
        {"c:\\WINDOWS\\TEMP\\TEMPO\\PHOTOD~1.JPG", kRoot + "/WINDOWS/TEMP/TEMPO/PHOTOD~1.JPG"},
        {"z:\\tmp\\a\\\\b\\", "/tmp/a/b"},
        {"C:/Windows/Temp", kRoot + "/Windows/Temp"},
        // ".." never leaves the drive, as at a Windows drive's root.
        {"C:\\..\\..\\etc\\passwd", kRoot + "/etc/passwd"},
        {"C:\\Windows\\..\\Temp\\.\\a", kRoot + "/Temp/a"},
        {"C:", kRoot},
        {"D:\\Img\\a.bmp", ""},
        {"C:relative.bmp", ""},
        {"\\\\server\\share\\a.bmp", ""},
        {"", ""},
    };
    for (const Literal& c : cases) {
        EXPECT_EQ(drives.toHostLiteral(asWindows(c.windows)), c.host) << c.windows.toStdString();
    }
}

// The mask removes the file type but keeps the set-id and sticky bits, so a comparison with 0700
// also proves those are off. A failed stat gives 0, which no expected mode here equals.
unsigned modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// XDG_DATA_HOME names a fresh folder for one test, so that a drive_c left by
// an earlier run of the program is not seen.
class FreshDataHome {
  public:
    // The old value is read in the initialisers, before the body overwrites it. Whether it was set
    // is kept apart, because qgetenv() returns an empty array for an unset variable as well as for
    // an empty one.
    FreshDataHome()
        : wasSet_(qEnvironmentVariableIsSet("XDG_DATA_HOME")), before_(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path()));
    }
    ~FreshDataHome() {
        if (wasSet_) {
            qputenv("XDG_DATA_HOME", before_);
        } else {
            qunsetenv("XDG_DATA_HOME");
        }
    }
    FreshDataHome(const FreshDataHome&) = delete;
    FreshDataHome& operator=(const FreshDataHome&) = delete;

  private:
    // Declared first so that the folder exists before the constructor body uses its path, and is
    // deleted only after the destructor body has restored the variable.
    QTemporaryDir dir_;
    bool wasSet_;
    QByteArray before_;
};

TEST(DriveMapForUser, MakesAPrivateDriveCWithItsTempFolder) {
    const FreshDataHome fresh;
    // Asked after FreshDataHome has changed the variable; asked earlier, it would name the user's
    // real data folder.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_FALSE(data.isEmpty());
    const QString expected = data + "/conversion-images/drive_c";
    ASSERT_FALSE(QFileInfo::exists(expected));

    const DriveMap drives = DriveMap::forUser();
    EXPECT_EQ(drives.driveCRoot(), expected);
    EXPECT_EQ(modeOf(expected), 0700u);
    EXPECT_EQ(modeOf(data + "/conversion-images"), 0700u);
    EXPECT_TRUE(QFileInfo(expected + "/Windows/Temp").isDir());
    EXPECT_EQ(drives.toWindows(expected + "/Windows/Temp"),
              asWindows(QStringLiteral("C:\\Windows\\Temp")));

    // A drive_c left open to others is closed again; what it holds stays.
    ASSERT_EQ(::chmod(QFile::encodeName(expected).constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkpath(expected + "/Windows/Temp/Pelvar"));
    DriveMap::forUser();
    EXPECT_EQ(modeOf(expected), 0700u);
    EXPECT_TRUE(QFileInfo(expected + "/Windows/Temp/Pelvar").isDir());
}

}  // namespace
