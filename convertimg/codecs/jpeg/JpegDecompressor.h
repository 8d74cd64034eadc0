// A libjpeg-turbo decompressor over one of our files, for the JPEG decoder and
// for each worker that decodes a band of its rows.
#pragma once

#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t
#include <vector>

#include <jpeglib.h>

#include "convertimg/codecs/jpeg/JpegErrors.h"
#include "convertimg/core/Error.h"
#include "convertimg/core/InputFile.h"

namespace convertimg::detail {

// libjpeg's source manager over our file, a buffer at a time. At the file's
// end it warns and makes up an end marker, as libjpeg's own managers do.
struct FileSource {
    static constexpr std::size_t kBufferBytes = std::size_t{32} << 10;
    jpeg_source_mgr pub{};
    const InputFile* file = nullptr;
    std::uint64_t position = 0;
    std::vector<JOCTET> buffer;
};

// Its progress monitor ends the decoding on a stop request, and once the scans
// read times the image's pixels pass bridge.scanWork.
struct Decompressor {
    jpeg_decompress_struct cinfo{};
    ErrorBridge bridge{};
    jpeg_progress_mgr progress{};
    FileSource source;
    Decompressor();
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// Creates the decompressor over `file`; a step for `guarded`.
void createOver(Decompressor& d, const InputFile& file);

// Why a guarded step of decoding the rows failed.
Error rowsFailure(const ErrorBridge& bridge);

}  // namespace convertimg::detail
