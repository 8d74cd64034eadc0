/*
 * Keeps no state of its own, so repeated activations append the help text until closing clears the
 * page.
 */
#include "infowindows/view/Form3.h"

#include "infowindows/core/InfoTexts.h"
#include "infowindows/view/InfoIcons.h"

namespace infowindows {

Form3::Form3() : InfoWindow(helpTable(), notepadIcon()) {}

void Form3::activated() {
    printAll(helpText());
}

}  // namespace infowindows
