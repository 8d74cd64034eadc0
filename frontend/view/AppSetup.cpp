#include "frontend/view/AppSetup.h"

#include <QApplication>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>

namespace frontend::view {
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

void installFontSubstitutions() {
    for (const FontSubstitute& s : kFontSubstitutes) {
        const QString family = QString::fromLatin1(s.family);
        const QString installed = QString::fromLatin1(s.installed);
        if (!QFont::substitutes(family).contains(installed)) {
            QFont::insertSubstitution(family, installed);
        }
    }
}

void setUpApplication(QApplication& app) {
    if (QStyle* windows = QStyleFactory::create(QStringLiteral("Windows"))) {
        QApplication::setStyle(windows);  // the application takes ownership
    }
    installFontSubstitutions();
    app.setQuitOnLastWindowClosed(false);
}

}  // namespace frontend::view
