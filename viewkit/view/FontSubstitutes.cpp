/*
 * Fills Qt's program-wide substitution table, which Qt consults when a requested font family is
 * missing.
 */
#include "viewkit/view/FontSubstitutes.h"

#include <QFont>
#include <QStringList>

namespace viewkit {
namespace {

struct FontSubstitute {
    const char* family;
    const char* installed;
};

constexpr FontSubstitute kFontSubstitutes[] = {
    {"MS Serif", "Liberation Serif"},
    {"MS Sans Serif", "Liberation Sans"},
};

}  // namespace

void installFontSubstitutes() {
    for (const FontSubstitute& s : kFontSubstitutes) {
        const QString family = QString::fromLatin1(s.family);
        const QString installed = QString::fromLatin1(s.installed);
        if (!QFont::substitutes(family).contains(installed)) {
            QFont::insertSubstitution(family, installed);
        }
    }
}

}  // namespace viewkit
