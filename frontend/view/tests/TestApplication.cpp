#include "frontend/view/AppSetup.h"
#include "testsupport/QtTestApplication.h"

// The tests' QApplication is set up as the program sets up its own.
[[maybe_unused]] static const bool kSetUp =
    testsupport::setUpQtTestApplicationWith(&frontend::view::setUpApplication);
