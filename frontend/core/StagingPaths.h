#pragma once

#include <QString>

namespace frontend {

// The folder of a Windows-form path: everything before its last backslash, but
// the drive root keeps its backslash (C:\a.bmp gives C:\). Empty without any.
QString folderOf(const QString& path);

// folder, "\" and name, without doubling the backslash of a drive root.
QString childPath(const QString& folder, const QString& name);

// Whether a path lies under a user-profile folder, case ignored.
bool underProfileFolder(const QString& path);
bool underMyDocuments(const QString& path);

}  // namespace frontend
