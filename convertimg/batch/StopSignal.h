#pragma once

namespace convertimg {

// SIGINT and SIGTERM stop a run between files instead of killing it halfway
// through a result; a second signal ends the program as usual.
void stopOnSignals();
bool stopRequested();

}  // namespace convertimg
