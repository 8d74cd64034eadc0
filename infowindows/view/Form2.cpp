#include "infowindows/view/Form2.h"

#include <QTimer>

#include "infowindows/core/InfoTexts.h"
#include "infowindows/view/InfoIcons.h"
#include "viewkit/view/ProgramActivation.h"

namespace infowindows {

Form2::Form2() : InfoWindow(aboutTable(), eyeIcon()) {}

void Form2::activated() {
    // The toggle counts only the person's activations: closing the main window
    // hands the focus to this one without the person asking for it.
    if (viewkit::focusHandedOver()) {
        return;
    }
    switch (toggle_.activate()) {
        case AboutToggle::Action::PrintText:
            printAll(aboutText());
            break;
        case AboutToggle::Action::Close:
            // Not from inside the activation itself: Qt is still delivering it.
            QTimer::singleShot(0, this, &QWidget::close);
            break;
    }
}

}  // namespace infowindows
