#pragma once

#include <QString>

namespace platform {

// Whether a file name matches a pattern of `*` (any run) and `?` (one
// character), without regard to case. As on Windows, a pattern ending in ".*"
// also matches the names without that dot, so `*.*` matches every name.
bool matchesWildcard(const QString& pattern, const QString& name);

bool hasWildcard(const QString& text);

}  // namespace platform
