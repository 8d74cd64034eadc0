// JPEG through libjpeg-turbo. libjpeg reports errors by calling error_exit,
// which must not return: it longjmps back into `guarded`, whose steps hold no
// object with a destructor, so nothing is skipped. Everything that owns memory
// lives outside the steps.
#include "LibCodecs.h"

#include "ExifOrientation.h"
#include "LibraryReasons.h"
#include "core/FileWriter.h"
#include "core/HeaderCheck.h"
#include "core/IccProfile.h"
#include "core/PixelRows.h"
#include "metadata/Blocks.h"
#include "metadata/Exif.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace convertimg {
namespace {

// Warnings that leave the pixels intact; every other warning means corrupt data.
constexpr int kHarmlessWarnings[] = {
    JWRN_EXTRANEOUS_DATA,  // junk between segments
    JWRN_JFIF_MAJOR,       // a newer JFIF version
    JWRN_ADOBE_XFORM,      // an unknown Adobe transform code
    JWRN_BOGUS_ICC,        // a damaged ICC chunk: the profile is dropped
};

// A progressive file can hold any number of scans; real ones hold a few dozen.
constexpr int kMaxScans = 1000;
// Each scan is a pass over the whole image, however few bytes it takes: a file
// gets this many passes whatever its size, more only as its bytes pay for them
// (a flat 16-megapixel image in 0.4 MB can ask for 704 passes).
constexpr std::uint64_t kFreeScans = 16;
constexpr std::uint64_t kScanPixelsPerByte = 4096;
// At least one entropy-coded bit for every 8x8 block of the first component.
constexpr std::uint64_t kMaxPixelsPerByte = 8 * 64;
constexpr long kMaxMemory = 1L << 30;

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

ErrorBridge* bridgeOf(j_common_ptr cinfo) {
    return reinterpret_cast<ErrorBridge*>(cinfo->err);
}

[[noreturn]] void onError(j_common_ptr cinfo) {
    ErrorBridge* bridge = bridgeOf(cinfo);
    (*cinfo->err->format_message)(cinfo, bridge->message);
    std::longjmp(bridge->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace output
    const int code = cinfo->err->msg_code;
    if (std::find(std::begin(kHarmlessWarnings), std::end(kHarmlessWarnings), code) !=
        std::end(kHarmlessWarnings)) {
        return;
    }
    ++bridgeOf(cinfo)->warnings;
    onError(cinfo);
}

void onProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    ErrorBridge* bridge = bridgeOf(cinfo);
    if (stopRequested()) {
        bridge->stopped = true;
        std::longjmp(bridge->jump, 1);
    }
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    const std::uint64_t pixels = std::uint64_t{d->image_width} * d->image_height;
    if (d->input_scan_number > kMaxScans ||
        static_cast<std::uint64_t>(d->input_scan_number) * pixels > bridge->scanWork) {
        bridge->reason = "trop de passes progressives";
        bridge->message[0] = '\0';
        std::longjmp(bridge->jump, 1);
    }
}

void initBridge(ErrorBridge& bridge) {
    jpeg_std_error(&bridge.pub);
    bridge.pub.error_exit = onError;
    bridge.pub.emit_message = onMessage;
    bridge.message[0] = '\0';
    bridge.reason = nullptr;
    bridge.warnings = 0;
    bridge.scanWork = 0;
    bridge.stopped = false;
}

template <typename Step>
bool guarded(ErrorBridge& bridge, Step step) {
    if (setjmp(bridge.jump) != 0) return false;
    step();
    return true;
}

// Variants that libjpeg-turbo's 8-bit decoder does not read.
constexpr int kUnsupportedErrors[] = {JERR_BAD_PRECISION, JERR_ARITH_NOTIMPL, JERR_NOT_COMPILED};

Error jpegError(const ErrorBridge& bridge, ErrorCode code, const char* doing) {
    if (bridge.reason) return fail(code, bridge.reason);
    if (std::find(std::begin(kUnsupportedErrors), std::end(kUnsupportedErrors),
                  bridge.pub.msg_code) != std::end(kUnsupportedErrors)) {
        code = ErrorCode::Unsupported;
    }
    if (bridge.pub.msg_code == JWRN_JPEG_EOF) code = ErrorCode::Truncated;
    std::string detail = doing;
    if (bridge.message[0] != '\0')
        detail = detail::withReason(
            doing, detail::jpegReason(bridge.pub.msg_code, bridge.pub.msg_parm.i[0],
                                      bridge.pub.msg_parm.i[1]));
    return fail(code, detail);
}

// libjpeg's source manager over our file, a buffer at a time. At the file's
// end it warns and makes up an end marker, as libjpeg's own managers do.
struct FileSource {
    static constexpr std::size_t kBufferBytes = std::size_t{32} << 10;
    jpeg_source_mgr pub{};
    const InputFile* file = nullptr;
    std::uint64_t position = 0;
    std::vector<JOCTET> buffer;
};

FileSource* sourceOf(j_decompress_ptr cinfo) {
    return reinterpret_cast<FileSource*>(cinfo->src);
}

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
    FileSource* src = sourceOf(cinfo);
    std::size_t got = src->file->readAt(src->position, src->buffer);
    src->position += got;
    if (got == 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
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
    if (count <= 0) return;
    const auto n = static_cast<std::size_t>(count);
    if (n <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += n;
        src->pub.bytes_in_buffer -= n;
        return;
    }
    src->position += n - src->pub.bytes_in_buffer;
    src->pub.bytes_in_buffer = 0;
    fillInput(cinfo);
}

void attachSource(j_decompress_ptr cinfo, FileSource& src, const InputFile& file) {
    src.file = &file;
    src.buffer.resize(FileSource::kBufferBytes);
    src.pub.init_source = initSource;
    src.pub.fill_input_buffer = fillInput;
    src.pub.skip_input_data = skipInput;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = termSource;
    cinfo->src = &src.pub;
}

struct Decompressor {
    jpeg_decompress_struct cinfo{};
    ErrorBridge bridge{};
    jpeg_progress_mgr progress{};
    FileSource source;
    Decompressor() {
        initBridge(bridge);
        cinfo.err = &bridge.pub;
        progress.progress_monitor = onProgress;
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// libjpeg's destination manager writing into the file writer's own buffer, a
// piece at a time, so that no encoded file is held whole.
struct FileDestination {
    static constexpr std::size_t kPieceBytes = std::size_t{16} << 10;
    jpeg_destination_mgr pub{};
    FileWriter* out = nullptr;
};

FileDestination* destinationOf(j_compress_ptr cinfo) {
    return reinterpret_cast<FileDestination*>(cinfo->dest);
}

void initDestination(j_compress_ptr cinfo) {
    FileDestination* d = destinationOf(cinfo);
    d->pub.next_output_byte = d->out->reserve(FileDestination::kPieceBytes);
    d->pub.free_in_buffer = FileDestination::kPieceBytes;
}

boolean emptyOutput(j_compress_ptr cinfo) {
    destinationOf(cinfo)->out->commit(FileDestination::kPieceBytes);  // errors kept by the writer
    initDestination(cinfo);
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    FileDestination* d = destinationOf(cinfo);
    d->out->commit(FileDestination::kPieceBytes - d->pub.free_in_buffer);
}

void attachDestination(j_compress_ptr cinfo, FileDestination& d, FileWriter& out) {
    d.out = &out;
    d.pub.init_destination = initDestination;
    d.pub.empty_output_buffer = emptyOutput;
    d.pub.term_destination = termDestination;
    cinfo->dest = &d.pub;
}

struct Compressor {
    jpeg_compress_struct cinfo{};
    ErrorBridge bridge{};
    FileDestination destination;
    Compressor() {
        initBridge(bridge);
        cinfo.err = &bridge.pub;
    }
    ~Compressor() { jpeg_destroy_compress(&cinfo); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
};

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// CMYK as Adobe writes it stores inverted values (255 = no ink).
void cmykRowToRgb(const JSAMPLE* src, std::uint8_t* dst, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x) {
        int c = src[4 * x], m = src[4 * x + 1], ye = src[4 * x + 2], k = src[4 * x + 3];
        if (!inverted) c = 255 - c, m = 255 - m, ye = 255 - ye, k = 255 - k;
        dst[3 * x] = static_cast<std::uint8_t>((c * k + 127) / 255);
        dst[3 * x + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        dst[3 * x + 2] = static_cast<std::uint8_t>((ye * k + 127) / 255);
    }
}

// The first EXIF, XMP and IPTC blocks of the saved APP1 and APP13 markers.
Metadata metadataOf(const jpeg_decompress_struct& cinfo) {
    using namespace metadata;
    Metadata found;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        const std::span<const std::uint8_t> payload(m->data, m->data_length);
        const auto take = [&](std::vector<std::uint8_t>& block, std::string_view prefix) {
            if (!block.empty() || !startsWith(payload, prefix)) return;
            block.assign(payload.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                         payload.end());
        };
        if (m->marker == JPEG_APP0 + 1) {
            take(found.exif, kJpegExifPrefix);
            take(found.xmp, kJpegXmpPrefix);
        } else if (m->marker == JPEG_APP0 + 13 && found.iptc.empty() &&
                   startsWith(payload, kPhotoshopPrefix)) {
            found.iptc = iptcFromPhotoshop(payload);
        }
    }
    return found;
}

// The APP1 and APP13 payloads that carry the image's metadata, made before
// the guarded steps, which must hold no object with a destructor. A block is
// written only where its marker can hold it whole.
struct Marker {
    int code;
    std::vector<JOCTET> payload;
};

std::vector<Marker> metadataMarkers(const Metadata& meta) {
    constexpr std::size_t kMaxMarkerBytes = 65533;
    std::vector<Marker> markers;
    const auto add = [&](int code, std::string_view prefix, std::span<const std::uint8_t> block) {
        if (block.empty() || block.size() > kMaxMarkerBytes - prefix.size()) return;
        Marker& m = markers.emplace_back(Marker{code, {prefix.begin(), prefix.end()}});
        m.payload.insert(m.payload.end(), block.begin(), block.end());
    };
    add(JPEG_APP0 + 1, metadata::kJpegExifPrefix, meta.exif);
    add(JPEG_APP0 + 1, metadata::kJpegXmpPrefix, meta.xmp);
    if (!meta.iptc.empty()) add(JPEG_APP0 + 13, {}, metadata::photoshopWithIptc(meta.iptc));
    return markers;
}

}  // namespace

Result<Image> decodeJpeg(const InputFile& file, const DecodeLimits& limits) {
    std::uint8_t head[3] = {};
    if (!file.readExactly(0, head) || head[0] != 0xFF || head[1] != 0xD8) {
        return fail(ErrorCode::NotThisFormat, "signature JPEG absente");
    }
    Decompressor d;
    d.bridge.scanWork = UINT64_MAX;  // set from the header once it is read
    j_decompress_ptr cinfo = &d.cinfo;
    if (!guarded(d.bridge, [&] {
            jpeg_create_decompress(cinfo);
            cinfo->mem->max_memory_to_use = kMaxMemory;
            cinfo->progress = &d.progress;
            attachSource(cinfo, d.source, file);
            jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
            jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
            jpeg_save_markers(cinfo, JPEG_APP0 + 13, 0xFFFF);
            jpeg_read_header(cinfo, TRUE);
        })) {
        if (d.bridge.stopped) return stoppedError();
        return jpegError(d.bridge, ErrorCode::Corrupt, "en-tête JPEG illisible");
    }
    if (auto ok = checkCompressedSize(cinfo->image_width, cinfo->image_height, file.size(),
                                      kMaxPixelsPerByte, limits);
        !ok)
        return ok.error();

    const std::uint64_t pixels = std::uint64_t{cinfo->image_width} * cinfo->image_height;
    d.bridge.scanWork = std::max(kFreeScans * pixels, kScanPixelsPerByte * file.size());

    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    const bool gray = cinfo->jpeg_color_space == JCS_GRAYSCALE;
    if (cinfo->num_components != (gray ? 1 : cmyk ? 4 : 3)) {
        return fail(ErrorCode::Unsupported,
                    std::to_string(cinfo->num_components) + " composantes de couleur");
    }
    cinfo->out_color_space = cmyk ? JCS_CMYK : gray ? JCS_GRAYSCALE : JCS_RGB;
    const bool inverted = cmyk && cinfo->saw_Adobe_marker;
    // The saved markers live in the image pool, which jpeg_finish_decompress frees.
    Metadata found = metadataOf(*cinfo);
    const int orientation = metadata::exifOrientation(found.exif);

    JOCTET* iccData = nullptr;
    unsigned int iccSize = 0;
    if (!guarded(d.bridge, [&] { jpeg_read_icc_profile(cinfo, &iccData, &iccSize); })) {
        return jpegError(d.bridge, ErrorCode::Corrupt, "profil ICC illisible");
    }
    std::unique_ptr<JOCTET, FreeDeleter> icc(iccData);

    // Every row is written, or the file is refused.
    Image image = uninitialisedImage(static_cast<int>(cinfo->image_width),
                                     static_cast<int>(cinfo->image_height),
                                     gray ? PixelFormat::Gray8 : PixelFormat::RGB8);
    if (icc) attachIccProfile(image, {iccData, iccSize});
    std::vector<JSAMPLE> cmykRow(cmyk ? 4 * static_cast<std::size_t>(cinfo->image_width) : 0);

    Image* out = &image;
    JSAMPLE* cmykBuf = cmykRow.data();
    if (!guarded(d.bridge, [&] {
            jpeg_start_decompress(cinfo);
            while (cinfo->output_scanline < cinfo->output_height) {
                std::uint8_t* row = out->row(static_cast<int>(cinfo->output_scanline));
                JSAMPROW target = cmyk ? cmykBuf : row;
                if (jpeg_read_scanlines(cinfo, &target, 1) != 1) break;
                if (cmyk) cmykRowToRgb(cmykBuf, row, cinfo->output_width, inverted);
            }
            jpeg_finish_decompress(cinfo);
        })) {
        if (d.bridge.stopped) return stoppedError();
        return jpegError(d.bridge, ErrorCode::Corrupt, "données JPEG endommagées");
    }
    if (cinfo->output_scanline < cinfo->output_height) {
        return fail(ErrorCode::Truncated, "données JPEG incomplètes");
    }

    if (orientation != 1) image = detail::orientUpright(image, orientation);
    metadata::attachMetadata(image, std::move(found), orientation != 1);
    return image;
}

Status encodeJpeg(const Image& image, const EncodeOptions& options, const std::string& path) {
    if (image.width <= 0 || image.height <= 0 || image.width > JPEG_MAX_DIMENSION ||
        image.height > JPEG_MAX_DIMENSION) {
        return fail(ErrorCode::Unsupported, "dimensions impossibles en JPEG (" +
                                                std::to_string(image.width) + " x " +
                                                std::to_string(image.height) + ")");
    }
    // Libjpeg-turbo takes gray, RGB and BGR rows as they are; alpha is flattened onto white.
    J_COLOR_SPACE space = JCS_RGB;
    PixelFormat rowFormat = image.format;
    switch (image.format) {
        case PixelFormat::Gray8:
            space = JCS_GRAYSCALE;
            break;
        case PixelFormat::GrayAlpha8:
            space = JCS_GRAYSCALE;
            rowFormat = PixelFormat::Gray8;
            break;
        case PixelFormat::RGB8:
            space = JCS_RGB;
            break;
        case PixelFormat::BGR8:
            space = JCS_EXT_BGR;
            break;
        case PixelFormat::RGBA8:
        case PixelFormat::BGRA8:
            rowFormat = PixelFormat::RGB8;
            break;
    }
    const bool convert = rowFormat != image.format;
    std::vector<std::uint8_t> scratch(
        convert ? static_cast<std::size_t>(image.width) * channelsOf(rowFormat) : 0);
    const int quality = std::clamp(options.jpegQuality, 1, 100);

    FileWriter out(path);
    Compressor c;
    j_compress_ptr cinfo = &c.cinfo;
    const Image* in = &image;
    const std::vector<Marker> metadataBlocks = metadataMarkers(image.metadata);
    const std::vector<Marker>* markers = &metadataBlocks;
    std::uint8_t* scratchBuf = scratch.data();
    const bool ok = guarded(c.bridge, [&] {
        jpeg_create_compress(cinfo);
        attachDestination(cinfo, c.destination, out);
        cinfo->image_width = static_cast<JDIMENSION>(in->width);
        cinfo->image_height = static_cast<JDIMENSION>(in->height);
        cinfo->input_components = channelsOf(rowFormat);
        cinfo->in_color_space = space;
        jpeg_set_defaults(cinfo);
        jpeg_set_quality(cinfo, quality, TRUE);
        jpeg_start_compress(cinfo, TRUE);
        for (const Marker& m : *markers)
            jpeg_write_marker(cinfo, m.code, m.payload.data(),
                              static_cast<unsigned>(m.payload.size()));
        if (!in->icc.empty()) {
            jpeg_write_icc_profile(cinfo, in->icc.data(), static_cast<unsigned>(in->icc.size()));
        }
        while (cinfo->next_scanline < cinfo->image_height) {
            if (stopRequested()) return;  // no end of image: the file is dropped
            const int y = static_cast<int>(cinfo->next_scanline);
            JSAMPROW row = const_cast<JSAMPROW>(in->row(y));
            if (convert) {
                convertRow(in->row(y), in->format, scratchBuf, rowFormat, in->width);
                row = scratchBuf;
            }
            jpeg_write_scanlines(cinfo, &row, 1);
        }
        jpeg_finish_compress(cinfo);
    });
    if (!ok) {
        out.finish();
        return jpegError(c.bridge, ErrorCode::WriteFailed, "codage JPEG impossible");
    }
    if (cinfo->next_scanline < cinfo->image_height) return stoppedError();
    return out.finish();
    return Ok{};
}

}  // namespace convertimg
