/*
 * Feeds libjpeg from an InputFile and bounds the work a decode may take. The constructor readies
 * the error manager and buffer, then createOver installs the callbacks. libjpeg pulls bytes
 * through fillInput and skipInput, which share the file offset, while onProgress can abandon a
 * guarded step by longjmp; rowsFailure turns that into an Error.
 */
#include "convertimg/codecs/jpeg/JpegDecompressor.h"

#include <csetjmp>

#include <jerror.h>

#include "convertimg/core/StopRequest.h"

namespace convertimg::detail {
namespace {

// A progressive file can hold any number of scans; real ones hold a few dozen.
constexpr int kMaxScans = 1000;
constexpr long kMaxMemory = 1L << 30;

void onProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) {
        return;
    }
    ErrorBridge* bridge = bridgeOf(cinfo);
    if (stopRequested()) {
        bridge->stopped = true;
        std::longjmp(bridge->jump, 1);
    }
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    const std::uint64_t pixels = std::uint64_t{d->image_width} * d->image_height;
    // With 16,000,000 pixels and scanWork at 256,000,000, scan 16 just passes and scan 17 stops.
    if (d->input_scan_number > kMaxScans ||
        static_cast<std::uint64_t>(d->input_scan_number) * pixels > bridge->scanWork) {
        bridge->reason = "trop de passes progressives";
        bridge->message[0] = '\0';
        std::longjmp(bridge->jump, 1);
    }
}

FileSource* sourceOf(j_decompress_ptr cinfo) {
    // Valid only while `pub` stays the first member of FileSource.
    return reinterpret_cast<FileSource*>(cinfo->src);
}

// Nothing to prepare: bytes_in_buffer starts at zero, so the first read calls fillInput.
void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
    FileSource* src = sourceOf(cinfo);
    std::size_t got = src->file->readAt(src->position, src->buffer);
    src->position += got;
    if (got == 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // The made-up marker leaves `position` alone, since it was advanced by the real count.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        got = 2;
    }
    src->pub.next_input_byte = src->buffer.data();
    src->pub.bytes_in_buffer = got;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
    FileSource* src = sourceOf(cinfo);
    if (count <= 0) {
        return;
    }
    const auto n = static_cast<std::size_t>(count);
    if (n <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += n;
        src->pub.bytes_in_buffer -= n;
        return;
    }
    // `position` is already past the buffered bytes: skipping 50,000 with 20,000 buffered moves it
    // by 30,000.
    src->position += n - src->pub.bytes_in_buffer;
    src->pub.bytes_in_buffer = 0;
    fillInput(cinfo);
}

}  // namespace

Decompressor::Decompressor() {
    initBridge(bridge);
    cinfo.err = &bridge.pub;
    progress.progress_monitor = onProgress;
    source.buffer.resize(FileSource::kBufferBytes);
}

void createOver(Decompressor& d, const InputFile& file) {
    j_decompress_ptr cinfo = &d.cinfo;
    // This clears the struct except `err` and `client_data`, so `progress` and `src` must be set
    // after it.
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kMaxMemory;
    cinfo->progress = &d.progress;
    FileSource& src = d.source;
    src.file = &file;
    src.pub.init_source = initSource;
    src.pub.fill_input_buffer = fillInput;
    src.pub.skip_input_data = skipInput;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = termSource;
    cinfo->src = &src.pub;
}

Error rowsFailure(const ErrorBridge& bridge) {
    // A stop leaves by the same jump as an error, so it is told apart first.
    if (bridge.stopped) {
        return stoppedError();
    }
    return jpegError(bridge, ErrorCode::Corrupt, "données JPEG endommagées");
}

}  // namespace convertimg::detail
