// libjpeg-turbo's errors, for the JPEG decoder and encoder alike. libjpeg reports
// errors by calling error_exit, which must not return: it longjmps back into
// `guarded`, whose steps hold no object with a destructor, so nothing is
// skipped. Everything that owns memory lives outside the steps.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "convertimg/core/Error.h"

namespace convertimg::detail {

struct ErrorBridge {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    const char* reason;  // our own French reason, or null for libjpeg's message
    int warnings;
    // Scans times pixels the file may make the decoder go through; 0 when encoding.
    std::uint64_t scanWork;
    bool stopped;  // a stop request ended the work
};

ErrorBridge* bridgeOf(j_common_ptr cinfo);
[[noreturn]] void jumpOnError(j_common_ptr cinfo);
void initBridge(ErrorBridge& bridge);

template <typename Step>
bool guarded(ErrorBridge& bridge, Step step) {
    if (setjmp(bridge.jump) != 0) {
        return false;
    }
    step();
    return true;
}

// The error that ended a guarded step, in French, `doing` saying what failed.
Error jpegError(const ErrorBridge& bridge, ErrorCode code, const char* doing);

}  // namespace convertimg::detail
