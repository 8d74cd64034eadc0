/*
 * Gives widgets a chosen accessible role and group by keeping both as dynamic properties on the
 * widget and answering Qt's accessibility queries from them. controlFactory reads the role when Qt
 * first asks for an interface, and Qt keeps that interface, so a role change has to drop it. The
 * group is read afresh at each relations() call: a member finds its group through the property,
 * and the group finds its members by searching its window.
 */
#include "viewkit/view/AccessibleControl.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QGroupBox>
#include <QWidget>

namespace viewkit {
namespace {

constexpr const char* kRole = "viewkitAccessibleRole";
constexpr const char* kGroup = "viewkitAccessibleGroup";

using Relations = QList<QPair<QAccessibleInterface*, QAccessible::Relation>>;

QWidget* groupOf(const QWidget& widget) {
    return qobject_cast<QWidget*>(widget.property(kGroup).value<QObject*>());
}

// A widget of a table read in the role it was given; a button keeps its
// checked state and its action.
class ControlAccessible : public QAccessibleWidget {
  public:
    ControlAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (const QAbstractButton* b = button(); b != nullptr && b->isCheckable()) {
            state.checkable = true;
            state.checked = b->isChecked();
        }
        return state;
    }

    Relations relations(QAccessible::Relation match) const override {
        Relations relations = QAccessibleWidget::relations(match);
        // The argument is a set of flags, so one call may ask for both directions.
        if (match & QAccessible::Label) {
            if (QWidget* group = groupOf(*widget())) {
                if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(group)) {
                    relations.append({iface, QAccessible::Label});
                }
            }
        }
        if (match & QAccessible::Labelled) {
            for (QWidget* member : members()) {
                if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(member)) {
                    relations.append({iface, QAccessible::Labelled});
                }
            }
        }
        return relations;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (const QAbstractButton* b = button()) {
            names.prepend(b->isCheckable() ? toggleAction() : pressAction());
        }
        return names;
    }
    void doAction(const QString& action) override {
        QAbstractButton* b = button();
        // Either name is accepted, checkable or not; click() runs the button's usual signals and
        // toggling.
        if (b != nullptr && (action == toggleAction() || action == pressAction())) {
            b->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

  private:
    QAbstractButton* button() const { return qobject_cast<QAbstractButton*>(widget()); }

    // What this groups: the widgets that name it as their group, and what a
    // frame holds.
    QList<QWidget*> members() const {
        QList<QWidget*> found;
        if (qobject_cast<const QGroupBox*>(widget()) != nullptr) {
            found = widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        }
        // Members may sit anywhere in the window, so the search runs over all its descendants; no
        // list has to be kept in step when a member changes group.
        for (QWidget* other : widget()->window()->findChildren<QWidget*>()) {
            if (groupOf(*other) == widget()) {
                found.append(other);
            }
        }
        return found;
    }
};

QAccessibleInterface* controlFactory(const QString&, QObject* object) {
    if (!object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    const QVariant role = widget->property(kRole);
    // Null passes the object on to the factories installed earlier, so widgets without a role keep
    // their usual interface.
    if (!role.isValid()) {
        return nullptr;
    }
    return new ControlAccessible(widget, static_cast<QAccessible::Role>(role.toInt()));
}

void installFactory() {
    // Factories installed last are asked first: ours before the widgets' own.
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(controlFactory);
        installed = true;
    }
}

}  // namespace

void setAccessibleRole(QWidget& widget, QAccessible::Role role) {
    installFactory();
    // Stored before the renewal: controlFactory reads the role only while making an interface.
    widget.setProperty(kRole, static_cast<int>(role));
    renewAccessible(widget);
}

void setAccessibleGroup(QWidget& member, QWidget& group) {
    // Stored as QObject*, the type groupOf() asks for. The property does not own the group, which
    // must outlive any reading of it.
    member.setProperty(kGroup, QVariant::fromValue<QObject*>(&group));
}

void renewAccessible(QWidget& widget) {
    // The query makes an interface if none exists yet, so one may be built here only to be
    // deleted.
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&widget)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }
}

}  // namespace viewkit
