/*
 * Turns the window's choices into the converter's argument list: path, format switch, /S and /R,
 * then the optional switches, with source and result last. Outside single mode a read pattern
 * replaces the source's file name.
 */
#include "frontend/core/CommandBuilder.h"

#include "frontend/core/FormatTables.h"

namespace frontend {

QString converterPath(const QString& chemin) {
    return chemin + QStringLiteral("\\ConvertImg.exe");
}

std::optional<QStringList> buildCommand(const CommandInputs& in) {
    QString source = in.nom;
    if (!in.singleMode) {
        const qsizetype cut = in.nom.lastIndexOf(u'\\');
        if (cut < 0) {
            return std::nullopt;
        }
        source = in.nom.left(cut) + u'\\' + readPattern(in.filec);
    }

    QStringList command{converterPath(in.chemin), u'/' + in.fiecr, QStringLiteral("/S"),
                        QStringLiteral("/R")};
    if (in.dither) {
        command << QStringLiteral("/Dither");
    }
    if (in.fiecr == u"jpg") {
        command << QStringLiteral("/Fact=") + QString::number(in.quality);
    }
    command << source << in.result;
    return command;
}

}  // namespace frontend
