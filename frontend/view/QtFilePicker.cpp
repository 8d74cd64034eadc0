#include "frontend/view/QtFilePicker.h"

#include <QStringList>

namespace frontend::view {

QtFilePicker::QtFilePicker(const platform::DriveMap& drives, QWidget* parent)
    : drives_(drives), dialog_(parent) {
    dialog_.setOption(QFileDialog::DontUseNativeDialog);
    dialog_.setFileMode(QFileDialog::ExistingFile);
    dialog_.setAcceptMode(QFileDialog::AcceptOpen);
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
    lastPicked_ = picked.first();
    const std::optional<QString> windowsPath = drives_.toWindows(lastPicked_);
    if (!windowsPath) {
        return platform::PickedFile::withoutWindowsForm();
    }
    return *windowsPath;
}

}  // namespace frontend::view
