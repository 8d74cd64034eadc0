/*
 * Puts process-wide Qt settings on an existing QApplication. A failed translation load is reported
 * by the return value, which setUpApplication ignores, so startup goes on with Qt's untranslated
 * texts.
 */
#include "frontend/view/AppSetup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>

#include "viewkit/view/FocusRingStyle.h"
#include "viewkit/view/FontSubstitutes.h"

namespace frontend::view {

bool installFrenchTranslations(QApplication& app) {
    auto* translator = new QTranslator(&app);
    // Tries qtbase_fr_FR first, then shorter names such as qtbase_fr.
    if (!translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void setUpApplication(QApplication& app) {
    // An unknown style name gives null, and the style already in use stays.
    if (QStyle* windows = QStyleFactory::create(QStringLiteral("Windows"))) {
        // The application takes ownership; the proxy owns the style it wraps.
        QApplication::setStyle(new viewkit::FocusRingStyle(windows));
    }
    viewkit::installFontSubstitutes();
    installFrenchTranslations(app);
    app.setQuitOnLastWindowClosed(false);
}

}  // namespace frontend::view
