// JPEG read through libjpeg-turbo, the file a buffer at a time.
#include <algorithm>
#include <cstdio>  // jpeglib.h needs FILE and size_t
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/ExifOrientation.h"
#include "convertimg/codecs/jpeg/JpegDecompressor.h"
#include "convertimg/codecs/jpeg/JpegErrors.h"
#include "convertimg/codecs/jpeg/JpegRows.h"
#include "convertimg/core/EarlyImage.h"
#include "convertimg/core/HeaderCheck.h"
#include "convertimg/core/IccProfile.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/metadata/Blocks.h"
#include "convertimg/metadata/Exif.h"
#include "convertimg/metadata/ExtendedXmp.h"

namespace convertimg {
namespace {

using detail::Decompressor;
using detail::guarded;
using detail::jpegError;

// Each scan is a pass over the whole image, however few bytes it takes: a file
// gets this many passes whatever its size, more only as its bytes pay for them
// (a flat 16-megapixel image in 0.4 MB can ask for 704 passes).
constexpr std::uint64_t kFreeScans = 16;
constexpr std::uint64_t kScanPixelsPerByte = 4096;
// At least one entropy-coded bit for every 8x8 block of the first component.
constexpr std::uint64_t kMaxPixelsPerByte = 8 * 64;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// The first EXIF, XMP and IPTC blocks of the saved APP1 and APP13 markers,
// the XMP joined with the extension it names.
Metadata metadataOf(const jpeg_decompress_struct& cinfo) {
    using namespace metadata;
    Metadata found;
    XmpExtensionPieces extension(kMaxBlockBytes);
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        const std::span<const std::uint8_t> payload(m->data, m->data_length);
        const auto take = [&](std::vector<std::uint8_t>& block, std::string_view prefix) {
            if (!block.empty() || !startsWith(payload, prefix)) {
                return;
            }
            block.assign(payload.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                         payload.end());
        };
        if (m->marker == JPEG_APP0 + 1) {
            take(found.exif, kJpegExifPrefix);
            take(found.xmp, kJpegXmpPrefix);
            if (startsWith(payload, kJpegXmpExtensionPrefix)) {
                extension.add(payload.subspan(kJpegXmpExtensionPrefix.size()));
            }
        } else if (m->marker == JPEG_APP0 + 13 && found.iptc.empty() &&
                   startsWith(payload, kPhotoshopPrefix)) {
            found.iptc = iptcFromPhotoshop(payload);
        }
    }
    if (!found.xmp.empty()) {
        found.xmp = extension.joined(std::move(found.xmp), kMaxBlockBytes);
    }
    return found;
}

}  // namespace

Result<Image> decodeJpeg(const InputFile& file, const DecodeLimits& limits, RunContext& context) {
    std::uint8_t head[3] = {};
    if (!file.readExactly(0, head) || head[0] != 0xFF || head[1] != 0xD8) {
        return fail(ErrorCode::NotThisFormat, "signature JPEG absente");
    }
    Decompressor d;
    d.bridge.scanWork = UINT64_MAX;  // set from the header once it is read
    j_decompress_ptr cinfo = &d.cinfo;
    if (!guarded(d.bridge, [&] {
            detail::createOver(d, file);
            jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
            jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
            jpeg_save_markers(cinfo, JPEG_APP0 + 13, 0xFFFF);
            jpeg_read_header(cinfo, TRUE);
        })) {
        if (d.bridge.stopped) {
            return stoppedError();
        }
        return jpegError(d.bridge, ErrorCode::Corrupt, "en-tête JPEG illisible");
    }
    if (auto ok = checkCompressedSize(cinfo->image_width, cinfo->image_height, file.size(),
                                      kMaxPixelsPerByte, limits);
        !ok) {
        return ok.error();
    }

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

    const PixelFormat format = gray ? PixelFormat::Gray8 : PixelFormat::RGB8;
    const JDIMENSION bandRows = detail::sharedBandRows(
        d, std::size_t{cinfo->image_width} * channelsOf(format), limits, context);
    // Every row is written, or the file is refused.
    Image built = context.uninitialisedImage(
        static_cast<int>(cinfo->image_width), static_cast<int>(cinfo->image_height), format,
        bandRows != 0 ? RunContext::Writers::Bands : RunContext::Writers::One);
    if (icc) {
        attachIccProfile(built, {iccData, iccSize});
    }
    // Upright, the metadata is attached before the rows come, and an encoder
    // may have the image meanwhile; otherwise the rows are turned at the end.
    const bool upright = detail::attachIfUpright(built, found);

    // A progressive file's scans are all read here: the rows then come final.
    if (!guarded(d.bridge, [&] { jpeg_start_decompress(cinfo); })) {
        return detail::rowsFailure(d.bridge);
    }
    Image& image = context.fillEarly(built, upright);
    EarlyImage* early = upright ? context.early() : nullptr;
    const detail::JpegRowKind kind{.cmyk = cmyk, .inverted = inverted};
    const Status read = bandRows != 0
                            ? detail::readRowsShared(d, file, kind, image, early, context, bandRows)
                            : detail::readRowsAlone(d, kind, image, early);
    if (!read) {
        return read.error();
    }
    if (!upright) {
        detail::withMetadata(image, std::move(found), context);
    }
    return built;  // empty when given early
}

}  // namespace convertimg
