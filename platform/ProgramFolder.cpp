#include "ProgramFolder.h"

#include <QCoreApplication>

namespace platform {

QString programFolderWindows(const DriveMap& drives) {
    const std::optional<QString> folder = drives.toWindows(QCoreApplication::applicationDirPath());
    if (!folder) {
        return QString();
    }
    QString result = *folder;
    if (result.endsWith(QLatin1Char('\\'))) {
        result.chop(1);
    }
    return result;
}

}  // namespace platform
