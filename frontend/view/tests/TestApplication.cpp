#include <gtest/gtest.h>

#include <QApplication>

#include "frontend/view/AppSetup.h"

namespace {

// One QApplication for the whole test program, set up as the program sets up its own.
class TestApplication : public testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "frontend_view_test";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        frontend::view::setUpApplication(*app_);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

  private:
    QApplication* app_ = nullptr;
};

[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new TestApplication);

}  // namespace
