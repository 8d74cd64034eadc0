// JPEG read through libjpeg-turbo, the file a buffer at a time.
#include "convertimg/libcodecs/LibCodecs.h"

#include "convertimg/core/EarlyImage.h"
#include "convertimg/core/HeaderCheck.h"
#include "convertimg/core/IccProfile.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/libcodecs/ExifOrientation.h"
#include "convertimg/libcodecs/JpegErrors.h"
#include "convertimg/metadata/Blocks.h"
#include "convertimg/metadata/Exif.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace convertimg {
namespace {

using detail::ErrorBridge;
using detail::guarded;
using detail::jpegError;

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
// Rows an encoder waiting for them is told of at once: one wake-up per
// libjpeg row group of a 4:2:0 file, not one per row.
constexpr JDIMENSION kRowsPerPublish = 16;

void onProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    ErrorBridge* bridge = detail::bridgeOf(cinfo);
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
        detail::initBridge(bridge);
        cinfo.err = &bridge.pub;
        progress.progress_monitor = onProgress;
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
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

    JOCTET* iccData = nullptr;
    unsigned int iccSize = 0;
    if (!guarded(d.bridge, [&] { jpeg_read_icc_profile(cinfo, &iccData, &iccSize); })) {
        return jpegError(d.bridge, ErrorCode::Corrupt, "profil ICC illisible");
    }
    std::unique_ptr<JOCTET, FreeDeleter> icc(iccData);

    // Every row is written, or the file is refused.
    Image built = uninitialisedImage(static_cast<int>(cinfo->image_width),
                                     static_cast<int>(cinfo->image_height),
                                     gray ? PixelFormat::Gray8 : PixelFormat::RGB8);
    if (icc) attachIccProfile(built, {iccData, iccSize});
    // Upright, the metadata is attached before the rows come, and an encoder
    // may have the image meanwhile; otherwise the rows are turned at the end.
    const bool upright = detail::attachIfUpright(built, found);
    std::vector<JSAMPLE> cmykRow(cmyk ? 4 * static_cast<std::size_t>(cinfo->image_width) : 0);

    // A progressive file's scans are all read here: the rows then come final.
    if (!guarded(d.bridge, [&] { jpeg_start_decompress(cinfo); })) {
        if (d.bridge.stopped) return stoppedError();
        return jpegError(d.bridge, ErrorCode::Corrupt, "données JPEG endommagées");
    }
    Image& image = fillEarly(limits.early, built, upright);
    EarlyImage* early = upright ? limits.early : nullptr;
    Image* out = &image;
    JSAMPLE* cmykBuf = cmykRow.data();
    if (!guarded(d.bridge, [&] {
            while (cinfo->output_scanline < cinfo->output_height) {
                std::uint8_t* row = out->row(static_cast<int>(cinfo->output_scanline));
                JSAMPROW target = cmyk ? cmykBuf : row;
                if (jpeg_read_scanlines(cinfo, &target, 1) != 1) break;
                if (cmyk) cmykRowToRgb(cmykBuf, row, cinfo->output_width, inverted);
                const JDIMENSION done = cinfo->output_scanline;
                if (early && (done % kRowsPerPublish == 0 || done == cinfo->output_height))
                    early->publish(static_cast<int>(done));
            }
            jpeg_finish_decompress(cinfo);
        })) {
        if (d.bridge.stopped) return stoppedError();
        return jpegError(d.bridge, ErrorCode::Corrupt, "données JPEG endommagées");
    }
    if (cinfo->output_scanline < cinfo->output_height) {
        return fail(ErrorCode::Truncated, "données JPEG incomplètes");
    }

    if (!upright) detail::withMetadata(image, std::move(found));
    return built;  // empty when given early
}

}  // namespace convertimg
