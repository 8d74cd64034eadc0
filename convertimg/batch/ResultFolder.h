#pragma once

#include <string>

#include "convertimg/core/Error.h"

namespace convertimg {

// Makes the result folder where it is missing, parents included, as
// `mkdir -p` does (modes from the umask). An error when it cannot be made or
// is not a folder: the run then stops before its first file.
Status makeResultFolder(const std::string& folder);

}  // namespace convertimg
