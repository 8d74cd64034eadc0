#pragma once

#include "core/Error.h"

#include <cstdint>
#include <span>
#include <string>

namespace convertimg::detail {

// Writes a whole encoded file at `path`. On failure the partial file is removed.
Status writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

// Removes what an encoder left at `path` after a failure and passes the error on.
Error discardOutput(const std::string& path, Error error);

}  // namespace convertimg::detail
