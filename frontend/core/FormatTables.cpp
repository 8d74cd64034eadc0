/*
 * Turns a filter such as "Bmp|*.bmp" into the dialog's name filter and its shorter pieces, and
 * refuses format pairs by plain string comparison.
 */
#include "frontend/core/FormatTables.h"

namespace frontend {

QString readExtension(const QString& filec) {
    return filec.right(3);
}

QString readPattern(const QString& filec) {
    return filec.right(5);
}

QString dialogNameFilter(const QString& filec) {
    QString filter = QStringLiteral("Images ") + filec;
    const qsizetype bar = filter.indexOf(u'|');
    if (bar < 0) {
        // Without a bar there is no pattern to put in brackets, so only the prefix is added.
        return filter;
    }
    return filter.left(bar) + QStringLiteral(" (") + filter.mid(bar + 1) + u')';
}

bool gifRuleRefuses(const QString& readExt, const QString& fiecr) {
    if (fiecr != u"gif") {
        return false;
    }
    return readExt != u"bmp" && readExt != u"tga" && readExt != u"png";
}

bool sameFormatRefuses(const QString& readExt, const QString& fiecr) {
    return readExt == fiecr;
}

}  // namespace frontend
