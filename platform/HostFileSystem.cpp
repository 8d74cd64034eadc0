#include "platform/HostFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

#include "platform/Wildcard.h"
#include "shortnames/ShortNames.h"

namespace platform {
namespace {

QString joinHost(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Every entry of a folder, in one stable order.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The entry of that exact name, else one that differs from it only by case.
QString entryNamed(const QStringList& entries, const QString& name) {
    if (entries.contains(name)) {
        return name;
    }
    const auto sameName = std::find_if(entries.begin(), entries.end(), [&name](const QString& e) {
        return e.compare(name, Qt::CaseInsensitive) == 0;
    });
    return sameName != entries.end() ? *sameName : QString();
}

// A pattern such as C:\X\*.bmp split at its last backslash.
struct FolderAndPattern {
    WindowsPath folder;
    QString pattern;
};

std::optional<FolderAndPattern> splitPattern(const WindowsPath& path) {
    const QString& windowsPattern = path.text();
    const qsizetype cut = windowsPattern.lastIndexOf(QLatin1Char('\\'));
    if (cut < 0 || cut + 1 >= windowsPattern.size()) {
        return std::nullopt;
    }
    QString folder = windowsPattern.left(cut);
    if (folder.size() == 2) {
        folder += QLatin1Char('\\');  // a drive root
    }
    return FolderAndPattern{WindowsPath(folder), windowsPattern.mid(cut + 1)};
}

// Windows read-only: no write bit in the file's mode. Checked here, not left
// to unlink, which ignores the file's own mode. The "User" bits are left out:
// they tell what this process may do, and root may do anything.
bool isReadOnly(const QFileInfo& file) {
    return (file.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)) == 0;
}

}  // namespace

HostFileSystem::HostFileSystem(const DriveMap& drives, const shortnames::ShortNames* names)
    : drives_(drives), names_(names) {}

std::optional<QString> HostFileSystem::resolve(const WindowsPath& windowsPath) const {
    const std::optional<DriveMap::Split> parts = drives_.split(windowsPath);
    if (!parts) {
        return std::nullopt;
    }
    QString host = parts->driveRoot;
    QString windowsSoFar = parts->drive;
    bool onDisk = QFileInfo(host).isDir();
    for (const QString& part : parts->components) {
        windowsSoFar += QLatin1Char('\\') + part;
        QString found;
        if (onDisk) {
            if (QFileInfo::exists(joinHost(host, part))) {
                found = part;
            } else {
                const QStringList entries = entriesOf(host);
                found = entryNamed(entries, part);
                if (found.isEmpty() && names_ != nullptr) {
                    if (const std::optional<QString> given = names_->givenNameFor(windowsSoFar)) {
                        found = entryNamed(entries, *given);
                    }
                }
            }
        }
        if (found.isEmpty()) {
            onDisk = false;  // kept as written from here on, e.g. a copy's destination
            found = part;
        }
        host = joinHost(host, found);
    }
    return host;
}

bool HostFileSystem::makeDir(const WindowsPath& path) {
    const std::optional<QString> host = resolve(path);
    return host && QDir().mkdir(*host);
}

bool HostFileSystem::removeDir(const WindowsPath& path) {
    const std::optional<QString> host = resolve(path);
    return host && QFileInfo(*host).isDir() && QDir().rmdir(*host);
}

bool HostFileSystem::deleteMatching(const WindowsPath& pattern) {
    const std::optional<FolderAndPattern> parts = splitPattern(pattern);
    if (!parts) {
        return false;
    }
    const std::optional<QString> folder = resolve(parts->folder);
    if (!folder) {
        return false;
    }
    bool matched = false;
    bool allDeleted = true;
    for (const QString& name : entriesOf(*folder)) {
        const QFileInfo file(joinHost(*folder, name));
        if (!file.isFile() || !matchesWildcard(parts->pattern, name)) {
            continue;
        }
        matched = true;
        if (isReadOnly(file) || !QFile::remove(file.filePath())) {
            allDeleted = false;
        }
    }
    return matched && allDeleted;
}

bool HostFileSystem::copyFile(const WindowsPath& from, const WindowsPath& to,
                              CaseVariants variants) {
    const std::optional<QString> source = resolve(from);
    const std::optional<FolderAndPattern> place = splitPattern(to);
    const std::optional<QString> folder = place ? resolve(place->folder) : std::nullopt;
    if (!source || !folder || !QFileInfo(*source).isFile()) {
        return false;
    }
    // The copy always gets the name as written, so that a folder's a.bmp and
    // A.BMP can both be staged.
    const QString& name = place->pattern;
    const QString destination = joinHost(*folder, name);
    // What the copy replaces. Only case variants need the folder listed; a
    // folder staged file by file would otherwise be read once for every file.
    QStringList present;
    if (variants == CaseVariants::Replace) {
        for (const QString& entry : entriesOf(*folder)) {
            if (entry.compare(name, Qt::CaseInsensitive) == 0) {
                present << entry;
            }
        }
    } else if (const QFileInfo exact(destination); exact.exists() || exact.isSymLink()) {
        present << name;
    }
    QStringList replacedVariants;
    for (const QString& entry : present) {
        const QFileInfo existing(joinHost(*folder, entry));
        if (!existing.isFile() || isReadOnly(existing)) {
            return false;
        }
        if (entry != name) {
            replacedVariants << existing.filePath();
        }
    }
    QFile in(*source);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Written under a temporary name and renamed when complete: a failed copy
    // leaves the old destination, or nothing, never half a file.
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    constexpr qint64 kChunk = 1 << 16;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty()) {  // a read error: not at the end, yet nothing came
            out.cancelWriting();
            break;
        }
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            break;
        }
    }
    if (!out.commit()) {
        return false;
    }
    bool replaced = true;
    for (const QString& variant : replacedVariants) {
        replaced = QFile::remove(variant) && replaced;
    }
    return replaced;
}

QStringList HostFileSystem::listMatching(const WindowsPath& pattern) {
    const std::optional<FolderAndPattern> parts = splitPattern(pattern);
    if (!parts) {
        return {};
    }
    const std::optional<QString> folder = resolve(parts->folder);
    if (!folder) {
        return {};
    }
    QStringList names;
    for (const QString& name : entriesOf(*folder)) {
        if (matchesWildcard(parts->pattern, name) && QFileInfo(joinHost(*folder, name)).isFile()) {
            names.append(name);
        }
    }
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

}  // namespace platform
