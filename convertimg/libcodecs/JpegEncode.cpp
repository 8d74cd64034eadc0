// JPEG written through libjpeg-turbo into the file writer's buffer.
#include "convertimg/libcodecs/LibCodecs.h"

#include "convertimg/core/FileWriter.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/libcodecs/JpegErrors.h"
#include "convertimg/metadata/Blocks.h"

#include <algorithm>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace convertimg {
namespace {

using detail::guarded;
using detail::jpegError;

// libjpeg's destination manager writing into the file writer's own buffer, a
// piece at a time, so that no encoded file is held whole.
struct FileDestination {
    static constexpr std::size_t kPieceBytes = std::size_t{16} << 10;
    // Has to stay the first member: destinationOf casts the jpeg_destination_mgr pointer that
    // libjpeg holds back to the whole FileDestination.
    jpeg_destination_mgr pub{};
    FileWriter* out = nullptr;
};

FileDestination* destinationOf(j_compress_ptr cinfo) {
    return reinterpret_cast<FileDestination*>(cinfo->dest);
}

// Runs once when jpeg_start_compress sets up the output, then again from emptyOutput for each
// further piece.
void initDestination(j_compress_ptr cinfo) {
    FileDestination* d = destinationOf(cinfo);
    d->pub.next_output_byte = d->out->reserve(FileDestination::kPieceBytes);
    d->pub.free_in_buffer = FileDestination::kPieceBytes;
}

// Libjpeg calls this only when the piece is full, so the whole of it is committed whatever
// free_in_buffer says. Returning FALSE would mean suspending the compressor, which the row loop
// does not handle.
boolean emptyOutput(j_compress_ptr cinfo) {
    destinationOf(cinfo)->out->commit(FileDestination::kPieceBytes);  // errors kept by the writer
    initDestination(cinfo);
    return TRUE;
}

// Commits only the used part of the last piece: with 16000 of its 16384 bytes still free, 384 are
// written. Reached through jpeg_finish_compress, so an abandoned encode never gets here.
void termDestination(j_compress_ptr cinfo) {
    FileDestination* d = destinationOf(cinfo);
    d->out->commit(FileDestination::kPieceBytes - d->pub.free_in_buffer);
}

// Must come after jpeg_create_compress, which zeroes the struct except for its error manager and
// client data. Both `d` and `out` are kept by pointer and must outlive the compression.
void attachDestination(j_compress_ptr cinfo, FileDestination& d, FileWriter& out) {
    d.out = &out;
    d.pub.init_destination = initDestination;
    d.pub.empty_output_buffer = emptyOutput;
    d.pub.term_destination = termDestination;
    cinfo->dest = &d.pub;
}

// Lives outside the guarded steps, so its destructor releases libjpeg's memory after a failure
// too. The zeroed cinfo makes that destructor harmless even if creation never ran. Copying is
// barred because cinfo points into this same object, at bridge and destination.
struct Compressor {
    jpeg_compress_struct cinfo{};
    detail::ErrorBridge bridge{};
    FileDestination destination;
    Compressor() {
        detail::initBridge(bridge);
        cinfo.err = &bridge.pub;
    }
    ~Compressor() { jpeg_destroy_compress(&cinfo); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
};

// The APP1 and APP13 payloads that carry the image's metadata, made before
// the guarded steps, which must hold no object with a destructor. A block is
// written only where its marker can hold it whole.
struct Marker {
    int code;
    std::vector<JOCTET> payload;
};

std::vector<Marker> metadataMarkers(const Metadata& meta) {
    // A marker's 16-bit length field counts its own two bytes: 65535 - 2 leaves 65533 for the
    // payload.
    constexpr std::size_t kMaxMarkerBytes = 65533;
    std::vector<Marker> markers;
    const auto add = [&](int code, std::string_view prefix, std::span<const std::uint8_t> block) {
        // An oversized block is left out without an error, and the others are still written. With
        // a 29-byte prefix, for example, the largest block kept is 65504 bytes.
        if (block.empty() || block.size() > kMaxMarkerBytes - prefix.size()) return;
        Marker& m = markers.emplace_back(Marker{code, {prefix.begin(), prefix.end()}});
        m.payload.insert(m.payload.end(), block.begin(), block.end());
    };
    add(JPEG_APP0 + 1, metadata::kJpegExifPrefix, meta.exif);
    add(JPEG_APP0 + 1, metadata::kJpegXmpPrefix, meta.xmp);
    // Emptiness is tested on the raw block, since `add` only sees it once wrapped. The wrapped
    // form is the complete payload, hence no prefix.
    if (!meta.iptc.empty()) add(JPEG_APP0 + 13, {}, metadata::photoshopWithIptc(meta.iptc));
    return markers;
}

}  // namespace

Status encodeJpeg(const Image& image, const EncodeOptions& options, const std::string& path) {
    // Past this check, the casts to JDIMENSION and the scratch size cannot meet a zero or negative
    // value.
    if (image.width <= 0 || image.height <= 0 || image.width > JPEG_MAX_DIMENSION ||
        image.height > JPEG_MAX_DIMENSION) {
        return fail(ErrorCode::Unsupported, "dimensions impossibles en JPEG (" +
                                                std::to_string(image.width) + " x " +
                                                std::to_string(image.height) + ")");
    }
    // Libjpeg-turbo takes gray, RGB and BGR rows as they are; alpha is flattened onto white.
    J_COLOR_SPACE space = JCS_RGB;
    // Left equal to image.format when libjpeg can read the rows directly; a difference is what
    // turns on the per-row conversion below.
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
            // `space` keeps its initial JCS_RGB; for BGRA the conversion also puts the channels in
            // RGB order.
            rowFormat = PixelFormat::RGB8;
            break;
    }
    const bool convert = rowFormat != image.format;
    // Holds one row, reused for each line: 1000 RGBA pixels need 3000 bytes here.
    std::vector<std::uint8_t> scratch(
        convert ? static_cast<std::size_t>(image.width) * channelsOf(rowFormat) : 0);
    const int quality = std::clamp(options.jpegQuality, 1, 100);

    // Declared before the compressor, so it is destroyed after it; c.destination points at it.
    FileWriter out(path);
    Compressor c;
    j_compress_ptr cinfo = &c.cinfo;
    const Image* in = &image;
    const std::vector<Marker> metadataBlocks = metadataMarkers(image.metadata);
    const std::vector<Marker>* markers = &metadataBlocks;
    std::uint8_t* scratchBuf = scratch.data();
    // A libjpeg error leaves these steps at once and makes guarded return false. An early `return`
    // inside them still counts as success, which is why the row count is checked afterwards.
    const bool ok = guarded(c.bridge, [&] {
        jpeg_create_compress(cinfo);
        attachDestination(cinfo, c.destination, out);
        cinfo->image_width = static_cast<JDIMENSION>(in->width);
        cinfo->image_height = static_cast<JDIMENSION>(in->height);
        cinfo->input_components = channelsOf(rowFormat);
        cinfo->in_color_space = space;
        // Chooses the file's colour space and sampling from in_color_space, so that field must be
        // set first; it also resets the quality, so jpeg_set_quality has to follow.
        jpeg_set_defaults(cinfo);
        jpeg_set_quality(cinfo, quality, TRUE);
        jpeg_start_compress(cinfo, TRUE);
        // Markers are accepted only between jpeg_start_compress and the first scanline.
        for (const Marker& m : *markers)
            jpeg_write_marker(cinfo, m.code, m.payload.data(),
                              static_cast<unsigned>(m.payload.size()));
        // Unlike the metadata blocks, a profile too big for one marker is split over several APP2
        // markers by libjpeg.
        if (!in->icc.empty()) {
            jpeg_write_icc_profile(cinfo, in->icc.data(), static_cast<unsigned>(in->icc.size()));
        }
        while (cinfo->next_scanline < cinfo->image_height) {
            // No end of image: the file is dropped.
            if (stopRequested() || in->abandoned()) return;
            const int y = static_cast<int>(cinfo->next_scanline);
            // The cast only satisfies libjpeg's signature; the compressor reads the row and does
            // not write to it.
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
    // The steps ended without a libjpeg error but short of the last row, so the loop was left by a
    // stop or an abandoned image.
    if (cinfo->next_scanline < cinfo->image_height) return stoppedError();
    // Write errors that emptyOutput could not report come out here.
    return out.finish();
}

}  // namespace convertimg
