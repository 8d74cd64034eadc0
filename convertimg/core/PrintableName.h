#pragma once

#include <string>
#include <string_view>

namespace convertimg {

// A name as every output shows it (failure lines, progress line, summary,
// progress window): valid UTF-8 with no control character left, so that a
// crafted file name cannot move a terminal's cursor or change its colours.
// C0 controls, DEL, C1 controls (U+0080 to U+009F, the terminal's CSI among
// them) and every byte that is not part of valid UTF-8 become '?'.
std::string printableName(std::string_view text);

}  // namespace convertimg
