#pragma once

namespace convertimg {

// How ConvertImg meets signals, so that no way a run ends leaves a temporary
// file behind:
// - SIGINT, SIGTERM, SIGHUP and SIGQUIT ask the run to stop (core/StopRequest.h):
//   the files in progress are abandoned at their next row or piece and
//   removed, and the summary says "Annulé";
// - a second one removes every temporary file at once and ends the program as
//   that signal would;
// - SIGPIPE and SIGXFSZ are ignored: a closed output only silences the
//   progress, and a file size limit fails that write with EFBIG.
void stopOnSignals();

}  // namespace convertimg
