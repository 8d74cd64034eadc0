#pragma once

namespace convertimg {

// Opens standard input, output and error on /dev/null where the caller left
// them closed (cron, some services, `2>&-`), before anything else opens a
// file: the lowest free descriptor would otherwise be a result's, and the
// failure lines would be written into it.
void openClosedStandardDescriptors();

}  // namespace convertimg
