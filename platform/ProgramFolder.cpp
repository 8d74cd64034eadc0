/*
 * Turns the application's own directory into a drive-letter path and trims one closing backslash,
 * so a separator and a name can follow without doubling it.
 */
#include "platform/ProgramFolder.h"

#include <QCoreApplication>

namespace platform {

WindowsPath programFolderWindows(const DriveMap& drives) {
    const std::optional<WindowsPath> folder =
        drives.toWindows(QCoreApplication::applicationDirPath());
    if (!folder) {
        return {};
    }
    QString result = folder->text();
    if (result.endsWith(QLatin1Char('\\'))) {
        result.chop(1);
    }
    return WindowsPath(result);
}

}  // namespace platform
