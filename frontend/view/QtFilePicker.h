#pragma once

#include <QFileDialog>
#include <QObject>
#include <QString>

#include "platform/DriveMap.h"
#include "platform/Host.h"

namespace frontend::view {

// CommonDialog1: one Qt file-open dialog kept for the window's life, so that it
// keeps its last file name from one run to the next. Qt's own dialog (not the
// desktop's): its name filters match without regard to case (*.bmp lists
// B.BMP), as on Windows, and tests can drive it.
class QtFilePicker : public platform::FilePicker {
  public:
    // drives must outlive the picker.
    explicit QtFilePicker(const platform::DriveMap& drives, QWidget* parent = nullptr);

    // The Windows form of the picked file; empty on cancel or when the picked
    // path has no Windows form.
    platform::PickedFile pickFile(const QString& nameFilter) override;

    QFileDialog& dialog() { return dialog_; }

  private:
    // The name box's completion list can finish loading after the dialog has
    // closed and pop up over the main window, where it swallows the next click;
    // this keeps it hidden while the dialog is not shown.
    class CompletionGuard : public QObject {
      public:
        explicit CompletionGuard(QFileDialog& dialog) : dialog_(dialog) {}
        bool eventFilter(QObject* watched, QEvent* event) override;

      private:
        QFileDialog& dialog_;
    };

    const platform::DriveMap& drives_;
    QFileDialog dialog_;
    CompletionGuard completionGuard_{dialog_};
    QString lastPicked_;  // host path
};

}  // namespace frontend::view
