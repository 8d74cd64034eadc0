#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

namespace frontend::view {

// Gives the window and each of its controls (by name) the accessible name,
// description, role and group of the access table.
void describeControls(QWidget& window, const QHash<QString, QWidget*>& controls);

}  // namespace frontend::view
