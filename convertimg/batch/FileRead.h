#pragma once

#include "core/Error.h"

#include <cstdint>
#include <string>
#include <vector>

namespace convertimg {

// The whole of a regular file, read once.
Result<std::vector<std::uint8_t>> readWholeFile(const std::string& path);

}  // namespace convertimg
