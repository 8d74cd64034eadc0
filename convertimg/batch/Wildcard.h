#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convertimg/core/Error.h"

namespace convertimg {

bool hasWildcard(std::string_view text);

// True when name matches pattern without regard to case: '*' stands for any run
// of characters, '?' for exactly one (one UTF-8 character, not one byte).
bool matchesWildcard(std::string_view pattern, std::string_view name);

// The files a SOURCE argument names: the file itself, or, when its last
// component holds a wildcard, every entry of that folder that matches it but
// our own temporary files, sorted by name. An unreadable folder is an error;
// no match is an empty list.
Result<std::vector<std::string>> expandSource(const std::string& source);

}  // namespace convertimg
