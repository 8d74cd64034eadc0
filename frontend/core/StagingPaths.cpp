/*
 * Cuts and joins backslash paths as plain text and spots profile folders by their words; the disk
 * is not consulted.
 */
#include "frontend/core/StagingPaths.h"

namespace frontend {

QString folderOf(const QString& path) {
    const qsizetype cut = path.lastIndexOf(u'\\');
    if (cut < 0) {
        return {};
    }
    QString folder = path.left(cut);
    // On Windows "C:" alone means the drive's current folder, so the root gets its backslash back.
    if (folder.size() == 2 && folder.at(1) == u':') {
        return folder + u'\\';
    }
    return folder;
}

QString childPath(const QString& folder, const QString& name) {
    if (folder.endsWith(u'\\')) {
        return folder + name;
    }
    return folder + u'\\' + name;
}

bool underMyDocuments(const QString& path) {
    // The words may stand anywhere, even in the file's own name.
    return path.toLower().contains(QStringLiteral("mes documents"));
}

bool underProfileFolder(const QString& path) {
    return path.toLower().contains(QStringLiteral("documents and settings")) ||
           underMyDocuments(path);
}

}  // namespace frontend
