#include "frontend/core/Form1Logic.h"
#include "frontend/core/FormatTables.h"
#include "frontend/core/StagingPaths.h"

namespace frontend {

void Form1Logic::MakeTempo() {
    host_.files.makeDir(platform::WindowsPath(tempora));  // usually exists already: no error
    // The picked file's folder, read from the picked path itself.
    sDirectory = folderOf(nom);
    nomfi = nom.mid(sDirectory.size());
    // At a drive root the folder keeps its backslash and the tail lacks one: put it
    // back so the copy lands inside the staging folder, not beside it.
    if (!nomfi.startsWith(u'\\')) {
        nomfi.prepend(u'\\');
    }
    nom = tempora + nomfi;
}

void Form1Logic::CopyFolderToTempo() {
    MakeTempo();
    const QStringList names = host_.files.listMatching(
        platform::WindowsPath(childPath(sDirectory, QStringLiteral("*.") + readExtension(filec))));
    // The host's folder may hold names that differ only by case (a.bmp, A.BMP):
    // each is staged under its own name rather than over the other, and the
    // converter names the one whose result would take the other's name.
    QStringList staged;
    for (const QString& name : names) {
        sfile = name;
        nomfi = childPath(sDirectory, sfile);
        const auto variants = staged.contains(sfile, Qt::CaseInsensitive)
                                  ? platform::FileSystem::CaseVariants::Keep
                                  : platform::FileSystem::CaseVariants::Replace;
        if (!host_.files.copyFile(platform::WindowsPath(nomfi),
                                  platform::WindowsPath(childPath(tempora, sfile)), variants)) {
            return;  // the copies made so far stay; the run goes on
        }
        staged << sfile;
    }
}

}  // namespace frontend
