#include "frontend/view/AppSetup.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>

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

bool installFrenchTranslations(QApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void setUpApplication(QApplication& app) {
    if (QStyle* windows = QStyleFactory::create(QStringLiteral("Windows"))) {
        QApplication::setStyle(windows);  // the application takes ownership
    }
    installFontSubstitutions();
    installFrenchTranslations(app);
    app.setQuitOnLastWindowClosed(false);
}

}  // namespace frontend::view
