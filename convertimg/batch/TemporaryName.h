#pragma once

#include <string>
#include <string_view>

namespace convertimg {

// Results are written under a hidden name beside their final one,
// ".NAME.EXT.XXXXXX.tmp", the X being six random letters and digits.

// A temporary name for a result path, its random part drawn anew at each call;
// NAME.EXT keeps its end (and so its extension) where it is too long for one
// file name.
std::string drawTemporaryName(const std::string& resultPath);

// True for a file name of that form whose EXT is one of our results': the
// names the next run may remove and that a source pattern never takes.
bool isTemporaryName(std::string_view name);

}  // namespace convertimg
