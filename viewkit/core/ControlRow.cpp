/*
 * Finds a row by exact, case-sensitive name; the first match wins, and the result points into the
 * caller's table.
 */
#include "viewkit/core/ControlRow.h"

#include <algorithm>

namespace viewkit {

const ControlRow* findRow(std::span<const ControlRow> table, std::string_view name) {
    const auto it = std::find_if(table.begin(), table.end(),
                                 [name](const ControlRow& row) { return row.name == name; });
    return it == table.end() ? nullptr : &*it;
}

}  // namespace viewkit
