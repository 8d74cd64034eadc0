/*
 * Runs a reused file dialog modally and translates the chosen host path through the drive map. The
 * constructor also ties the completion list to the dialog's visibility.
 */
#include "frontend/view/QtFilePicker.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QLineEdit>
#include <QStringList>
#include <QTimer>

namespace frontend::view {

QtFilePicker::QtFilePicker(const platform::DriveMap& drives, QWidget* parent)
    : drives_(drives), dialog_(parent) {
    // Set before the lookup below, which needs the widgets of Qt's own dialog.
    dialog_.setOption(QFileDialog::DontUseNativeDialog);
    dialog_.setFileMode(QFileDialog::ExistingFile);
    dialog_.setAcceptMode(QFileDialog::AcceptOpen);
    if (auto* nameBox = dialog_.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        if (QCompleter* completer = nameBox->completer()) {
            QAbstractItemView* list = completer->popup();
            list->installEventFilter(&completionGuard_);
            // Covers a list still open at closing; the guard handles one that opens later.
            QObject::connect(&dialog_, &QDialog::finished, list, &QWidget::hide);
        }
    }
}

bool QtFilePicker::CompletionGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && !dialog_.isVisible()) {
        auto* list = static_cast<QWidget*>(watched);
        // Waits for the next event loop turn, as the list is still being shown here. Visibility is
        // tested again because the dialog may have opened meanwhile.
        QTimer::singleShot(0, list, [list, this] {
            if (!dialog_.isVisible()) {
                list->hide();
            }
        });
    }
    return false;
}

platform::PickedFile QtFilePicker::pickFile(const QString& nameFilter) {
    dialog_.setNameFilter(nameFilter);
    if (!lastPicked_.isEmpty()) {
        dialog_.selectFile(lastPicked_);
    }
    if (dialog_.exec() != QDialog::Accepted) {
        return {};
    }
    const QStringList picked = dialog_.selectedFiles();
    if (picked.isEmpty()) {
        return {};
    }
    // Kept even when the path has no Windows form; a cancel leaves the earlier name.
    lastPicked_ = picked.first();
    const std::optional<platform::WindowsPath> windowsPath = drives_.toWindows(lastPicked_);
    if (!windowsPath) {
        return platform::PickedFile::withoutWindowsForm();
    }
    return *windowsPath;
}

}  // namespace frontend::view
