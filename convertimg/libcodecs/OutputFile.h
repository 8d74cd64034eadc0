#pragma once

#include "core/Error.h"

#include <string>

namespace convertimg::detail {

// Removes what an encoder left at `path` after a failure and passes the error on.
Error discardOutput(const std::string& path, Error error);

}  // namespace convertimg::detail
