/*
 * Translates paths between host form and a two-drive Windows form by string work. toWindows
 * chooses the drive by comparing prefixes; toHostLiteral goes the other way through split, which
 * checks the drive and normalises the components. Both rely on the cleaned root stored by the
 * constructor.
 */
#include "platform/DriveMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {
namespace {

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;

// Creates every missing level of an absolute path with the owner's rights only.
void makePrivatePath(const QString& path) {
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        // For /home/u/x this tests /home, /home/u and /home/u/x in turn. Levels already there keep
        // their rights, which is why forUser sets those of the root separately.
        if (!QFileInfo(current).isDir()) {
            QDir().mkdir(current, kOwnerOnly);
        }
    }
}

bool isSeparator(QChar c) {
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

}  // namespace

// Cleaning drops a trailing slash, which the prefix test and the cut in toWindows depend on.
DriveMap::DriveMap(const QString& driveCRoot) : driveCRoot_(QDir::cleanPath(driveCRoot)) {}

DriveMap DriveMap::forUser() {
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/conversion-images/drive_c");
    makePrivatePath(root);
    // An older drive_c made with wider rights is closed to other users too.
    QFile::setPermissions(root, kOwnerOnly);
    makePrivatePath(root + QStringLiteral("/Windows/Temp"));
    return DriveMap(root);
}

// Without a data folder there is no drive C: rather than one at the host's root.
bool DriveMap::hasDriveC() const {
    // An empty root would let every absolute path pass the prefix test in toWindows and land on
    // C:.
    return !driveCRoot_.isEmpty() && driveCRoot_ != QStringLiteral("/");
}

std::optional<WindowsPath> DriveMap::toWindows(const QString& hostAbsolutePath) const {
    if (!hostAbsolutePath.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    // Resolves ".." before the drive is chosen, so drive_c/../x is not taken for a path on C:.
    const QString clean = QDir::cleanPath(hostAbsolutePath);
    QString drive = QStringLiteral("Z:");
    QString rest = clean;
    // The added slash keeps a sibling folder such as drive_c2 out of C:; it goes to Z: instead.
    if (hasDriveC() && (clean == driveCRoot_ || clean.startsWith(driveCRoot_ + QLatin1Char('/')))) {
        drive = QStringLiteral("C:");
        // With the root /data/drive_c, /data/drive_c/Windows/a.bmp leaves /Windows/a.bmp and ends
        // as C:\Windows\a.bmp. The root itself leaves nothing and gives C:\.
        rest = clean.mid(driveCRoot_.size());
    }
    const QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        // A host name may hold a backslash, but in Windows form it would read as a separator and
        // split the name in two.
        if (part.contains(QLatin1Char('\\'))) {
            return std::nullopt;
        }
    }
    return WindowsPath(drive + QLatin1Char('\\') + parts.join(QLatin1Char('\\')));
}

std::optional<DriveMap::Split> DriveMap::split(const WindowsPath& path) const {
    const QString& windowsPath = path.text();
    if (windowsPath.size() < 2 || windowsPath.at(1) != QLatin1Char(':')) {
        return std::nullopt;
    }
    const QChar letter = windowsPath.at(0).toUpper();
    Split result;
    // Without a drive C folder, a C: path falls through to nullopt; it is not redirected to Z:.
    if (letter == QLatin1Char('C') && hasDriveC()) {
        result.driveRoot = driveCRoot_;
    } else if (letter == QLatin1Char('Z')) {
        result.driveRoot = QStringLiteral("/");
    } else {
        return std::nullopt;
    }
    result.drive = QString(letter) + QLatin1Char(':');
    const QString rest = windowsPath.mid(2);
    // C:name is relative to a drive's current folder, which this host has not.
    if (!rest.isEmpty() && !isSeparator(rest.at(0))) {
        return std::nullopt;
    }
    // A null character would end the path early in system calls that take C strings.
    if (rest.contains(QChar(0))) {
        return std::nullopt;
    }
    QString part;
    // Adds one finished name to the result: \a\.\b\..\c leaves a and c. A ".." with nothing before
    // it is dropped.
    const auto take = [&result](const QString& name) {
        // Doubled, leading and trailing separators give empty names.
        if (name.isEmpty() || name == QStringLiteral(".")) {
            return;
        }
        if (name == QStringLiteral("..")) {
            if (!result.components.isEmpty()) {
                result.components.removeLast();
            }
            return;
        }
        result.components.append(name);
    };
    for (const QChar c : rest) {
        if (isSeparator(c)) {
            take(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // The last name has no separator after it to trigger the call in the loop.
    take(part);
    return result;
}

QString DriveMap::toHostLiteral(const WindowsPath& windowsPath) const {
    const std::optional<Split> parts = split(windowsPath);
    if (!parts) {
        return QString();
    }
    QString host = parts->driveRoot;
    for (const QString& part : parts->components) {
        // Only the root of Z: already ends in a slash: Z:\etc\x becomes /etc/x, not //etc/x.
        if (!host.endsWith(QLatin1Char('/'))) {
            host += QLatin1Char('/');
        }
        host += part;
    }
    return host;
}

}  // namespace platform
