/*
 * Creates each window on first request, reuses it on later ones and deletes it when the
 * application is about to quit.
 */
#include "infowindows/view/InfoWindows.h"

#include <QCoreApplication>
#include <QPointer>

#include "infowindows/view/Form2.h"
#include "infowindows/view/Form3.h"
#include "infowindows/view/InfoWindowInstances.h"

namespace infowindows {
namespace {

// Top-level widgets must go before the application object does.
template <typename Window>
Window& instance(QPointer<Window>& slot) {
    // A QPointer becomes null when its object is destroyed, so a window deleted elsewhere is built
    // anew here.
    if (!slot) {
        slot = new Window;
        // The slots have static storage, so the captured reference stays valid until the signal
        // comes.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         QCoreApplication::instance(), [&slot] { delete slot.data(); });
    }
    return *slot;
}

QPointer<Form2> form2Slot;
QPointer<Form3> form3Slot;

}  // namespace

Form2& aboutWindow() {
    return instance(form2Slot);
}
Form3& helpWindow() {
    return instance(form3Slot);
}

void showAbout() {
    aboutWindow().showAndActivate();
}
void showHelp() {
    helpWindow().showAndActivate();
}

}  // namespace infowindows
