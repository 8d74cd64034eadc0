/*
 * Deletes a failed output, ignoring whether removal worked, so the caller's error survives.
 */
#include "OutputFile.h"

#include <cstdio>

namespace convertimg::detail {

Error discardOutput(const std::string& path, Error error) {
    std::remove(path.c_str());
    return error;
}

}  // namespace convertimg::detail
