#pragma once

#include <QAccessible>

class QWidget;

namespace viewkit {

// Assistive technology reads a widget given a role here through an interface
// of ours: that role, its accessible name and description, and the group it
// belongs to (a "labelled by" relation, the group's "label for" back), as a
// control inside a frame is read. For the controls that belong to a group they
// do not sit in, and for panels that group controls standing over them.
void setAccessibleRole(QWidget& widget, QAccessible::Role role);
// `member` is read as belonging to `group` (once `member` has a role).
void setAccessibleGroup(QWidget& member, QWidget& group);

// Drops the interface Qt may have made for `widget` before its role was set
// (widgets announce themselves as they are built), so that the next reader
// gets the role and group.
void renewAccessible(QWidget& widget);

}  // namespace viewkit
