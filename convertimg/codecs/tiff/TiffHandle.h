#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <tiffio.h>

#include "convertimg/core/Error.h"
#include "convertimg/core/InputFile.h"

// libtiff wrapped once: handles closed by their deleters, and messages caught
// per handle (never by the process-wide handlers, so that several threads can
// read and write at once).
namespace convertimg::detail {

// What libtiff said about one handle. Must outlive the handle.
struct TiffMessages {
    int errors = 0;
    std::string lastError;  // the one closest to the failure
    // Set once the directory is read: from then on a warning comes from a
    // codec meeting bad data (a fax page cut short is only a warning to
    // libtiff, which fills the rest of the page white).
    bool readingPixels = false;
    int dataWarnings = 0;
    std::string firstDataWarning;
    // Writing: errno at the first error, so that a full disk reads as one
    // (the writer clears errno before each call into libtiff).
    bool writing = false;
    int writeErrno = 0;
    bool outOfMemory = false;  // an allocation failed: said as such, whatever the call
};

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// A file read through TIFFClientOpen, with libtiff's position in it.
struct TiffSource {
    const InputFile* file = nullptr;
    std::uint64_t position = 0;
};

TiffPtr openTiffForRead(TiffSource& file, TiffMessages& messages, std::int64_t maxAlloc);
TiffPtr openTiffForWrite(const std::string& path, TiffMessages& messages);
// A handle writing through the given procedures, as TIFFClientOpen takes them.
TiffPtr openTiffClientForWrite(thandle_t handle, TIFFReadWriteProc read, TIFFReadWriteProc write,
                               TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size,
                               TIFFMapFileProc map, TIFFUnmapFileProc unmap,
                               TiffMessages& messages);

// A write handle whose codec a failed allocation left half set up: TIFFClose
// would write the directory through it, and libtiff 4.5 crashes there. Its
// descriptor, if it has one, is closed alone; the handle's few kilobytes are
// left, on this rare path only.
void abandonTiff(TiffPtr tif);

// French detail with libtiff's first error, when there was one.
Error tiffError(ErrorCode code, const std::string& doing, const TiffMessages& messages);

}  // namespace convertimg::detail
