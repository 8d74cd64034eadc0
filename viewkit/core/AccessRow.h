#pragma once

#include <span>
#include <string_view>

namespace viewkit {

// What assistive technology is told of one control of a window's table.
struct AccessRow {
    const char* control = "";      // the row's name in the control table
    const char* name = nullptr;    // UTF-8; nullptr: its caption
    const char* description = "";  // UTF-8, French: what it is for
    const char* group = nullptr;   // the control that groups it without holding it
    bool groupsOthers = false;     // a panel that groups the controls over it
};

// The row of that control in a table, or nullptr.
const AccessRow* findAccess(std::span<const AccessRow> table, std::string_view control);

}  // namespace viewkit
