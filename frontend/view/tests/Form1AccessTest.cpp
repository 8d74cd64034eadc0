// The main window as assistive technology reads it in the program itself
// (the desktop test reads it over the accessibility bus).
#include <QAccessible>
#include <QRadioButton>

#include "frontend/core/ControlAccessTable.h"
#include "frontend/core/ControlTable.h"
#include "frontend/view/tests/Form1Fixture.h"

namespace frontend::view::test {
namespace {

QAccessibleInterface* read(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

bool related(QAccessibleInterface* from, QAccessible::Relation relation, QAccessibleInterface* to) {
    for (const auto& [other, kind] : from->relations(relation)) {
        if (other == to && kind == relation) {
            return true;
        }
    }
    return false;
}

class Form1Access : public Form1Fixture {};

// Every widget of the control table has a row of the access table and the
// access table names no other.
TEST_F(Form1Access, EveryControlHasARowAndEveryRowAControl) {
    for (const ControlRow& row : controlTable()) {
        if (row.kind == ControlKind::FileDialog) {
            continue;
        }
        EXPECT_NE(viewkit::findAccess(controlAccessTable(), row.name), nullptr) << row.name;
    }
    for (const viewkit::AccessRow& access : controlAccessTable()) {
        EXPECT_NE(findControl(access.control), nullptr) << access.control;
    }
}

struct Grouped {
    const char* member;
    const char* group;
};

// Those that lie in a group without sitting in it: labelled by it, and it
// the label for them; and the controls inside a frame, as Qt reads them.
constexpr Grouped kGroups[] = {
    {"Option10", "Frame4"}, {"Option15", "Frame4"}, {"Option22", "Frame4"}, {"Frame3", "Label1"},
    {"Frame4", "Label1"},   {"Frame2", "Label5"},   {"Frame1", "Label5"},   {"Line1", "Label5"},
    {"Option1", "Frame3"},  {"Slider1", "Frame2"},  {"Option26", "Frame1"},
};

TEST_F(Form1Access, MembersAndTheirGroupsPointAtEachOther) {
    for (const Grouped& g : kGroups) {
        QAccessibleInterface* member = read(control(g.member));
        QAccessibleInterface* group = read(control(g.group));
        ASSERT_NE(member, nullptr) << g.member;
        ASSERT_NE(group, nullptr) << g.group;
        EXPECT_EQ(group->role(), QAccessible::Grouping) << g.group;
        EXPECT_TRUE(related(member, QAccessible::Label, group)) << g.member << " by " << g.group;
        EXPECT_TRUE(related(group, QAccessible::Labelled, member))
            << g.group << " for " << g.member;
    }
    // The write buttons are not told they belong to the read group.
    EXPECT_FALSE(related(read(control("Option10")), QAccessible::Label, read(control("Frame3"))));
}

TEST_F(Form1Access, NamesDescriptionsAndTheWindowsRole) {
    EXPECT_EQ(read(window.get())->role(), QAccessible::Window);
    EXPECT_EQ(read(window.get())->text(QAccessible::Name), QStringLiteral("Conversion d'images"));
    for (const viewkit::AccessRow& access : controlAccessTable()) {
        QWidget* widget = QString::fromLatin1(access.control) == QLatin1String("Form1")
                              ? window.get()
                              : control(access.control);
        ASSERT_NE(widget, nullptr) << access.control;
        const ControlRow* row = findControl(access.control);
        const char* name = access.name != nullptr ? access.name : row->caption;
        EXPECT_EQ(read(widget)->text(QAccessible::Name), QString::fromUtf8(name)) << access.control;
        EXPECT_FALSE(read(widget)->text(QAccessible::Description).isEmpty()) << access.control;
    }
    EXPECT_EQ(read(control("Text1"))->text(QAccessible::Name),
              QStringLiteral("État de la conversion"));
}

// A write button read through our interface keeps what Qt's own gives a
// radio button: its checked state and its action.
TEST_F(Form1Access, WriteButtonsAreCheckedAndToggledThroughTheirInterface) {
    QAccessibleInterface* jpg = read(control("Option17"));
    QAccessibleInterface* bmp = read(control("Option10"));
    EXPECT_EQ(bmp->role(), QAccessible::RadioButton);
    EXPECT_TRUE(jpg->state().checkable);
    EXPECT_TRUE(jpg->state().checked);
    EXPECT_FALSE(bmp->state().checked);
    QAccessibleActionInterface* action = bmp->actionInterface();
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    action->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(qobject_cast<QRadioButton*>(control("Option10"))->isChecked());
    EXPECT_TRUE(bmp->state().checked);
    EXPECT_FALSE(jpg->state().checked);
}

}  // namespace
}  // namespace frontend::view::test
