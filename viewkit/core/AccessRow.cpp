/*
 * Scans the table in order, so the first of duplicate names wins; the result points into the
 * caller's table.
 */
#include "viewkit/core/AccessRow.h"

#include <algorithm>

namespace viewkit {

const AccessRow* findAccess(std::span<const AccessRow> table, std::string_view control) {
    const auto it = std::find_if(table.begin(), table.end(), [control](const AccessRow& row) {
        return row.control == control;
    });
    return it == table.end() ? nullptr : &*it;
}

}  // namespace viewkit
