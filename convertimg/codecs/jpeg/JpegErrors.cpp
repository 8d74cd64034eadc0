/*
 * Turns libjpeg's error callbacks into Error values. initBridge installs the callbacks in an
 * ErrorBridge, libjpeg's error manager with more state behind it. An error, or a warning not
 * listed as harmless, leaves its text in the bridge and jumps back into `guarded`, which returns
 * false. jpegError then builds the Error from what the bridge holds.
 */
#include "convertimg/codecs/jpeg/JpegErrors.h"

#include <algorithm>
#include <iterator>
#include <string>

#include <jerror.h>

#include "convertimg/codecs/LibraryReasons.h"

namespace convertimg::detail {
namespace {

// Warnings that leave the pixels intact; every other warning means corrupt data.
constexpr int kHarmlessWarnings[] = {
    JWRN_EXTRANEOUS_DATA,  // junk between segments
    JWRN_JFIF_MAJOR,       // a newer JFIF version
    JWRN_ADOBE_XFORM,      // an unknown Adobe transform code
    JWRN_BOGUS_ICC,        // a damaged ICC chunk: the profile is dropped
};

void onMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) {
        return;  // trace output
    }
    const int code = cinfo->err->msg_code;
    if (std::find(std::begin(kHarmlessWarnings), std::end(kHarmlessWarnings), code) !=
        std::end(kHarmlessWarnings)) {
        return;
    }
    ++bridgeOf(cinfo)->warnings;
    jumpOnError(cinfo);
}

// Variants that libjpeg-turbo's 8-bit decoder does not read.
constexpr int kUnsupportedErrors[] = {JERR_BAD_PRECISION, JERR_ARITH_NOTIMPL, JERR_NOT_COMPILED};

}  // namespace

ErrorBridge* bridgeOf(j_common_ptr cinfo) {
    // Valid only while `pub` is the first member of ErrorBridge and `err` points to it.
    return reinterpret_cast<ErrorBridge*>(cinfo->err);
}

[[noreturn]] void jumpOnError(j_common_ptr cinfo) {
    ErrorBridge* bridge = bridgeOf(cinfo);
    (*cinfo->err->format_message)(cinfo, bridge->message);
    // Lands in the setjmp of `guarded`, so a libjpeg call that may fail must run inside a guarded
    // step.
    std::longjmp(bridge->jump, 1);
}

void initBridge(ErrorBridge& bridge) {
    // Sets every handler to libjpeg's default, so it must come before the two replacements.
    jpeg_std_error(&bridge.pub);
    bridge.pub.error_exit = jumpOnError;
    bridge.pub.emit_message = onMessage;
    bridge.message[0] = '\0';
    bridge.reason = nullptr;
    bridge.warnings = 0;
    bridge.scanWork = 0;
    bridge.stopped = false;
}

Error jpegError(const ErrorBridge& bridge, ErrorCode code, const char* doing) {
    if (bridge.reason) {
        return fail(code, bridge.reason);
    }
    if (std::find(std::begin(kUnsupportedErrors), std::end(kUnsupportedErrors),
                  bridge.pub.msg_code) != std::end(kUnsupportedErrors)) {
        code = ErrorCode::Unsupported;
    }
    // A warning's code can be the final one, since onMessage jumps on it: data that ends early
    // gives Truncated, whatever `code` the caller passed.
    if (bridge.pub.msg_code == JWRN_JPEG_EOF) {
        code = ErrorCode::Truncated;
    }
    if (bridge.pub.msg_code == JERR_OUT_OF_MEMORY) {
        return fail(ErrorCode::OutOfMemory);
    }
    std::string detail = doing;
    if (bridge.message[0] != '\0') {
        detail = withReason(doing, jpegReason(bridge.pub.msg_code, bridge.pub.msg_parm.i[0],
                                              bridge.pub.msg_parm.i[1]));
    }
    return fail(code, detail);
}

}  // namespace convertimg::detail
