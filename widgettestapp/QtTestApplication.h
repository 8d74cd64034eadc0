#pragma once

class QApplication;

namespace widgettestapp {

// A test program that links qt_test_application gets one QApplication, made
// before its first test and deleted after its last. A program whose
// application is set up further names the step here, from a static
// initialiser; it runs right after the QApplication is made. Returns true.
bool setUpQtTestApplicationWith(void (*setUp)(QApplication&));

}  // namespace widgettestapp
