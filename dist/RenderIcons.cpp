// Renders the window's icon into the PNG sizes of the hicolor icon theme, at
// build time, so that the installed icons and the window's are one drawing:
//   render-icons FOLDER NAME SIZE...
// writes FOLDER/SIZExSIZE/apps/NAME.png for each size, each file whole or not
// at all.
#include <QDir>
#include <QSaveFile>
#include <QString>
#include <cstdio>

#include "viewkit/view/ProgramIcon.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("Usage : render-icons DOSSIER NOM TAILLE...\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "render-icons : taille incorrecte : %s\n", argv[i]);
            return 2;
        }
        const QString dir = folder + QStringLiteral("/%1x%1/apps").arg(size);
        QSaveFile file(dir + u'/' + name + QStringLiteral(".png"));
        if (!QDir().mkpath(dir) || !file.open(QIODevice::WriteOnly) ||
            !viewkit::programIconImage(size).save(&file, "PNG") || !file.commit()) {
            std::fprintf(stderr, "render-icons : impossible d'écrire %s : %s\n",
                         qPrintable(file.fileName()), qPrintable(file.errorString()));
            return 1;
        }
    }
    return 0;
}
