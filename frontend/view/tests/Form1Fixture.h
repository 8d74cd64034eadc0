#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include <gtest/gtest.h>

#include "frontend/view/Form1.h"
#include "platform/DriveMap.h"
#include "platform/HostFileSystem.h"
#include "platform/HostProcessStarter.h"
#include "shortnames/ShortNames.h"
#include "testmain/QtPrint.h"

namespace frontend::view::test {

// Stands in for the file dialog where a test is about the window, not the
// dialog: answers with a set name and records each filter it was shown with.
class AnsweringPicker : public platform::FilePicker {
  public:
    platform::PickedFile pickFile(const QString& nameFilter) override {
        filters.append(nameFilter);
        return answer;
    }
    platform::WindowsPath answer;
    QStringList filters;
};

// The real window over the real host file system, in the test's own data folder.
class Form1Fixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    QWidget* control(const char* name) const;
    // Shows the window and waits until it is exposed (and, where the platform
    // has focus, active).
    void showWindow();

    std::unique_ptr<platform::DriveMap> drives;
    shortnames::ShortNames names;
    std::unique_ptr<platform::HostFileSystem> files;
    std::unique_ptr<platform::HostProcessStarter> processes;
    AnsweringPicker picker;
    std::unique_ptr<Form1> window;
};

// The twips of the table in pixels, at the window's logical resolution.
int pixelsX(const QWidget& window, int twips);
int pixelsY(const QWidget& window, int twips);

}  // namespace frontend::view::test
