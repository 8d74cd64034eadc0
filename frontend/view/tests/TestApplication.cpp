#include "frontend/view/AppSetup.h"
#include "widgettestapp/QtTestApplication.h"

// The tests' QApplication is set up as the program sets up its own.
[[maybe_unused]] static const bool kSetUp =
    widgettestapp::setUpQtTestApplicationWith(&frontend::view::setUpApplication);
