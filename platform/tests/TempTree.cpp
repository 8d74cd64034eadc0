/*
 * Builds the temporary drive_c tree on disk and gives tests small helpers to write, read and list
 * files in it. Setup and write failures throw, so a test stops at the cause.
 */
#include "platform/tests/TempTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <stdexcept>

namespace platform::test {

TempTree::TempTree() {
    if (!dir_.isValid() || !QDir().mkpath(tempo())) {
        throw std::runtime_error("cannot make the temporary tree");
    }
}

// Runs before dir_ is destroyed, and dir_ then deletes the tree. Owner permissions are restored
// first because a folder without write permission would keep its entries from being removed.
TempTree::~TempTree() {
    QDirIterator it(root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile::setPermissions(it.next(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

void TempTree::write(const QString& hostPath, const QByteArray& content) {
    QFile file(hostPath);
    // Replaces the content of an existing file.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        throw std::runtime_error("cannot write " + hostPath.toStdString());
    }
}

QByteArray TempTree::read(const QString& hostPath) {
    QFile file(hostPath);
    // A file that cannot be opened reads as empty, just like an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList TempTree::entries(const QString& hostFolder) {
    return QDir(hostFolder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace platform::test
