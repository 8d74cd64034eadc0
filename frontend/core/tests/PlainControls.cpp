/*
 * Keeps option buttons exclusive within their group without a real window. The constructor gives
 * each option the number of its row in kGroups; check clears that group before marking the new
 * option, so at most one stays marked. Nothing is marked at the start.
 */
#include "frontend/core/tests/PlainControls.h"

#include <algorithm>

namespace frontend::test {

namespace {
// The four exclusive groups of the window, written out here on purpose: they are
// what the logic's own tables are checked against.
const QStringList kGroups[] = {
    {"Option1", "Option4", "Option5", "Option6", "Option7", "Option8", "Option9"},
    {"Option10", "Option13", "Option14", "Option15", "Option16", "Option17", "Option18", "Option19",
     "Option20", "Option22"},
    {"Option23", "Option24"},
    {"Option25", "Option26"},
};
}  // namespace

PlainControls::PlainControls() {
    int group = 0;
    for (const QStringList& members : kGroups) {
        for (const QString& option : members) {
            groupOf_.insert(option, group);
        }
        ++group;
    }
}

void PlainControls::check(const QString& option) {
    clearGroupOf(option);
    checked_.insert(option);
}

void PlainControls::clearGroupOf(const QString& option) {
    const int group = groupOf_.value(option, -1);
    for (auto it = checked_.begin(); it != checked_.end();) {
        // An option outside the table has group -1 and clears only itself.
        if (*it == option || (group >= 0 && groupOf_.value(*it, -2) == group)) {
            it = checked_.erase(it);
        } else {
            ++it;
        }
    }
}

QStringList PlainControls::checkedOptions() const {
    // QSet has no fixed order, so the list is sorted as text: Option10 comes before Option4.
    QStringList list(checked_.begin(), checked_.end());
    std::sort(list.begin(), list.end());
    return list;
}

}  // namespace frontend::test
