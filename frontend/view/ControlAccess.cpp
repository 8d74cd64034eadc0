/*
 * Walks the access table and copies each row onto the live widget of the same name, taking a
 * caption from the control table where the row has no name of its own. The window must have its
 * object name, and the hash its widgets, before describeControls runs.
 */
#include "frontend/view/ControlAccess.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "frontend/core/ControlAccessTable.h"
#include "frontend/core/ControlTable.h"
#include "viewkit/view/AccessibleControl.h"

namespace frontend::view {
namespace {

// The role of a control read through our own interface: those that group
// others or belong to a group they do not sit in.
QAccessible::Role roleOf(const QWidget& widget, const viewkit::AccessRow& access) {
    // Tested before the other types, so a plain label whose row says groupsOthers becomes a
    // grouping too.
    if (access.groupsOthers || qobject_cast<const QGroupBox*>(&widget) != nullptr) {
        return QAccessible::Grouping;
    }
    if (qobject_cast<const QRadioButton*>(&widget) != nullptr) {
        return QAccessible::RadioButton;
    }
    return QAccessible::Separator;  // the line
}

}  // namespace

void describeControls(QWidget& window, const QHash<QString, QWidget*>& controls) {
    for (const viewkit::AccessRow& access : controlAccessTable()) {
        const QString name = QString::fromLatin1(access.control);
        // The window is not in the hash of its children, so it is matched by its object name.
        QWidget* widget = name == window.objectName() ? &window : controls.value(name, nullptr);
        const ControlRow* row = findControl(access.control);
        if (widget == nullptr || row == nullptr) {
            continue;
        }
        widget->setAccessibleName(
            QString::fromUtf8(access.name != nullptr ? access.name : row->caption));
        widget->setAccessibleDescription(QString::fromUtf8(access.description));
        if (widget == &window) {
            viewkit::setAccessibleRole(window, QAccessible::Window);
            continue;
        }
        QWidget* group =
            access.group != nullptr ? controls.value(QString::fromLatin1(access.group)) : nullptr;
        if (group != nullptr) {
            viewkit::setAccessibleGroup(*widget, *group);
        }
        // A control with neither a group nor members keeps the role Qt gives it.
        if (group != nullptr || access.groupsOthers) {
            viewkit::setAccessibleRole(*widget, roleOf(*widget, access));
        }
    }
}

}  // namespace frontend::view
