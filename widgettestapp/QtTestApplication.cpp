/*
 * Registers a GoogleTest environment during static initialisation, which owns the QApplication
 * while the tests run.
 */
#include "widgettestapp/QtTestApplication.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace widgettestapp {
namespace {

using SetUpFn = void (*)(QApplication&);

SetUpFn& setUpStep() {
    // A local static is ready at its first use, whichever source file's initialisers run first.
    static SetUpFn step = nullptr;
    return step;
}

class QtTestApplication : public testing::Environment {
  public:
    void SetUp() override {
        // QApplication keeps references to argc and argv, so they must outlive this call.
        static int argc = 1;
        static char name[] = "qt-test";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        if (setUpStep()) {
            setUpStep()(*app_);
        }
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

  private:
    QApplication* app_ = nullptr;
};

// GoogleTest takes ownership of the environment and deletes it.
[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new QtTestApplication);

}  // namespace

bool setUpQtTestApplicationWith(SetUpFn setUp) {
    setUpStep() = setUp;
    return true;
}

}  // namespace widgettestapp
