#pragma once

#include <QString>

#include "platform/DriveMap.h"

namespace platform {

// The program's own folder (QCoreApplication::applicationDirPath()) in Windows
// form, without a trailing backslash (a drive root gives "Z:"). Empty when it
// has no Windows form. Needs a QCoreApplication.
WindowsPath programFolderWindows(const DriveMap& drives);

}  // namespace platform
