/*
 * Opens TIFF handles for reading or writing and gathers what libtiff says about each into a
 * caller's TiffMessages. Every open goes through makeOptions, which ties the error and warning
 * handlers to that one object, so its flags and counts belong to a single handle. Reads reach the
 * input through callbacks that keep their position in a TiffSource, while writes go to a path or
 * to callbacks the caller supplies. Afterwards tiffError turns the gathered state into the
 * program's own error, and abandonTiff drops a handle that must not be closed normally.
 */
#include "convertimg/codecs/tiff/TiffHandle.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include <unistd.h>

#include "convertimg/codecs/LibraryReasons.h"

namespace convertimg::detail {
namespace {

// libtiff's words for an allocation that failed.
bool saysOutOfMemory(std::string_view text) {
    for (const std::string_view words : {"memory", "No space for", "Failed to allocate"}) {
        if (text.find(words) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

int onError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* messages = static_cast<TiffMessages*>(user);
    // Taken before anything else, since the formatting below may change errno.
    const int err = errno;
    // Longer messages are cut to 511 characters and still end in a null.
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    if (err == ENOMEM || saysOutOfMemory(text)) {
        messages->outOfMemory = true;
    } else if (messages->writing && messages->writeErrno == 0) {
        // An errno of 0 leaves the slot open for a later error: 0, then ENOSPC, then EIO keeps
        // ENOSPC.
        messages->writeErrno = err;
    }
    ++messages->errors;
    try {  // nothing may cross libtiff's C frames
        messages->lastError = module ? std::string(module) + ": " + text : std::string(text);
    } catch (const std::bad_alloc&) {
        messages->outOfMemory = true;
    }
    return 1;  // handled: the global handler stays silent
}

int onWarning(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    // Unknown tags and the like, while the directory is read: the image is still readable.
    // Codecs warn from their decode routines ("Fax4Decode", "LZWDecode"); set-up
    // notes ("OJPEGSetupDecode: deprecated...", "LZWPreDecode: old-style codes")
    // leave the data intact.
    auto* messages = static_cast<TiffMessages*>(user);
    const std::string_view name = module ? module : "";
    const bool fromDecoder = name.find("Decode") != std::string_view::npos &&
                             name.find("Setup") == std::string_view::npos &&
                             name.find("PreDecode") == std::string_view::npos;
    // The increment comes last in the condition, so only decoder warnings met while reading pixels
    // are counted, and only the first has its text kept.
    if (messages->readingPixels && fromDecoder && messages->dataWarnings++ == 0) {
        char text[512];
        std::vsnprintf(text, sizeof text, fmt, ap);
        messages->firstDataWarning = module ? std::string(module) + ": " + text : std::string(text);
    }
    return 1;  // handled: the global handler stays silent
}

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};
using Options = std::unique_ptr<TIFFOpenOptions, OptionsDeleter>;

// The handlers keep the address of `messages`, so it must neither move nor die before the handle.
// A maxAlloc of 0 or less leaves libtiff's own allocation limit in place.
Options makeOptions(TiffMessages& messages, std::int64_t maxAlloc) {
    Options options(TIFFOpenOptionsAlloc());
    if (!options) {
        return options;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onWarning, &messages);
    if (maxAlloc > 0) {
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), maxAlloc);
    }
    return options;
}

TiffSource* fileOf(thandle_t h) {
    return static_cast<TiffSource*>(h);
}

tmsize_t readProc(thandle_t h, void* buf, tmsize_t size) {
    TiffSource* f = fileOf(h);
    if (size <= 0) {
        return 0;
    }
    const std::size_t n = f->file->readAt(
        f->position, {static_cast<std::uint8_t*>(buf), static_cast<std::size_t>(size)});
    // Advances by what was really read, so a short read leaves the position right after the last
    // byte delivered.
    f->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t seekProc(thandle_t h, toff_t offset, int whence) {
    TiffSource* f = fileOf(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = f->position;
    }
    if (whence == SEEK_END) {
        base = f->file->size();
    }
    // Tested by subtraction because the sum itself would wrap: from position 100, an offset of
    // UINT64_MAX - 50 is refused and the position stays at 100.
    if (offset > UINT64_MAX - base) {
        return static_cast<toff_t>(-1);
    }
    f->position = base + offset;
    return f->position;
}

// The TiffSource and its file belong to the caller, so closing the handle leaves both alone.
int closeProc(thandle_t) {
    return 0;
}
toff_t sizeProc(thandle_t h) {
    return fileOf(h)->file->size();
}
// Zero means no mapping, which makes libtiff fetch everything through readProc.
int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}
void unmapProc(thandle_t, void*, toff_t) {}

}  // namespace

TiffPtr openTiffForRead(TiffSource& file, TiffMessages& messages, std::int64_t maxAlloc) {
    Options options = makeOptions(messages, maxAlloc);
    if (!options) {
        return nullptr;
    }
    return TiffPtr(TIFFClientOpenExt("fichier", "r", &file, readProc, writeProc, seekProc,
                                     closeProc, sizeProc, mapProc, unmapProc, options.get()));
}

TiffPtr openTiffForWrite(const std::string& path, TiffMessages& messages) {
    Options options = makeOptions(messages, 0);
    messages.outOfMemory = !options;  // its only failure
    if (!options) {
        return nullptr;
    }
    // Set before the open, so that onError also keeps the errno of a file that can't be created.
    messages.writing = true;
    // A stale ENOMEM from earlier work would otherwise pass for a failure of this open.
    errno = 0;
    TiffPtr tif(TIFFOpenExt(path.c_str(), "w", options.get()));
    if (!tif && errno == ENOMEM) {
        messages.outOfMemory = true;
    }
    return tif;
}

TiffPtr openTiffClientForWrite(thandle_t handle, TIFFReadWriteProc read, TIFFReadWriteProc write,
                               TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size,
                               TIFFMapFileProc map, TIFFUnmapFileProc unmap,
                               TiffMessages& messages) {
    // `writing` is not set here, so onError records no writeErrno for these handles, though it
    // still notes exhausted memory.
    Options options = makeOptions(messages, 0);
    if (!options) {
        return nullptr;
    }
    return TiffPtr(TIFFClientOpenExt("bandes", "w", handle, read, write, seek, close, size, map,
                                     unmap, options.get()));
}

void abandonTiff(TiffPtr tif) {
    // Read before release(), which empties the pointer; releasing then keeps TiffCloser from
    // running when `tif` goes out of scope.
    const int fd = TIFFFileno(tif.get());
    (void)tif.release();
    if (fd >= 0) {
        ::close(fd);
    }
}

Error tiffError(ErrorCode code, const std::string& doing, const TiffMessages& messages) {
    // Exhausted memory overrides the caller's code and text.
    if (messages.outOfMemory) {
        return fail(ErrorCode::OutOfMemory);
    }
    return fail(code, withReason(doing, tiffReason(messages.lastError)));
}

}  // namespace convertimg::detail
