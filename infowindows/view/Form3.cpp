#include "Form3.h"

#include "../core/InfoTexts.h"
#include "InfoIcons.h"

namespace infowindows {

Form3::Form3() : InfoWindow(helpLayout(), notepadIcon()) {}

void Form3::activated() {
    printAll(helpText());
}

}  // namespace infowindows
