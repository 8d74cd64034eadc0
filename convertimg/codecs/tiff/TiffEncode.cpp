// TIFF writing: contiguous 8-bit strips, gray or RGB, with an unassociated
// alpha sample when the image has alpha. LZW goes with the horizontal
// predictor, which every current reader takes and which makes photographs
// much smaller. Strips of about 64 KiB: 256 KiB ones made files 0.6 % smaller
// on the bench's photographs, but each worker holds a strip or two in buffers.
// Yet never fewer than 8 rows while they fit in 1 MiB: LZW starts each strip
// afresh, and a 100 MP photograph in one-row strips came out 9 % larger than
// in 8-row ones.
#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/tiff/TiffHandle.h"
#include "convertimg/codecs/tiff/TiffStrips.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/metadata/TiffFileMetadata.h"

namespace convertimg {
namespace {

constexpr std::uint32_t kStripBytes = 64 * 1024;
constexpr std::uint32_t kMinStripRows = 8;
constexpr std::uint32_t kMaxStripBytes = 1024 * 1024;

std::uint32_t stripRows(std::uint32_t rowBytes) {
    const std::uint32_t fewest =
        std::clamp<std::uint32_t>(kMaxStripBytes / rowBytes, 1, kMinStripRows);
    return std::max(kStripBytes / rowBytes, fewest);
}

// libtiff's own text is English and names the file it writes: the French
// reason of the system error it met, or a plain French line.
Error writeError(const detail::TiffMessages& messages) {
    if (messages.outOfMemory) {
        return fail(ErrorCode::OutOfMemory);
    }
    if (messages.writeErrno != 0) {
        return fail(ErrorCode::WriteFailed, systemReason(messages.writeErrno));
    }
    return fail(ErrorCode::WriteFailed, "écriture TIFF impossible");
}

Status writeTiff(const Image& image, const std::string& path, std::uint16_t compression,
                 PieceScheduler* scheduler) {
    if (image.width <= 0 || image.height <= 0) {
        return fail(ErrorCode::Unsupported, "image vide");
    }
    const bool gray = image.format == PixelFormat::Gray8 || image.format == PixelFormat::GrayAlpha8;
    const bool alpha = hasAlpha(image.format);
    const PixelFormat rowFormat =
        gray ? image.format : (alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8);
    const int samples = channelsOf(rowFormat);
    const std::uint32_t rowBytes = static_cast<std::uint32_t>(image.width) * samples;

    detail::TiffMessages messages;
    detail::TiffPtr tif = detail::openTiffForWrite(path, messages);
    if (!tif) {
        return writeError(messages);
    }
    TIFF* t = tif.get();
    // Our values are always valid: a field refused is memory that ran out
    // (the codec's state), and libtiff must then write nothing with that codec.
    bool fields = true;
    auto set = [&](auto... arguments) { fields = fields && TIFFSetField(t, arguments...) == 1; };
    set(TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width));
    set(TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height));
    set(TIFFTAG_BITSPERSAMPLE, 8);
    set(TIFFTAG_SAMPLESPERPIXEL, samples);
    set(TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    set(TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    set(TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    set(TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_LZW) {
        set(TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    if (alpha) {
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        set(TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (!image.icc.empty()) {
        set(TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(image.icc.size()), image.icc.data());
    }
    set(TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, stripRows(rowBytes)));

    if (!fields) {
        detail::abandonTiff(std::move(tif));
        return fail(ErrorCode::OutOfMemory);
    }

    const Status strips = detail::writeTiffStrips(t, image, rowFormat, scheduler);
    bool written = static_cast<bool>(strips);
    errno = 0;
    if (written) {
        written = TIFFWriteDirectory(t) != 0;
    }
    if (!written && errno == ENOMEM) {
        messages.outOfMemory = true;
    }
    errno = 0;
    tif.reset();
    if (!strips && messages.errors == 0) {
        return strips.error();
    }
    if (!written || messages.errors > 0) {
        return writeError(messages);
    }
    if (auto added = metadata::addTiffMetadata(path, image.metadata); !added) {
        return added.error();
    }
    return Ok{};
}

}  // namespace

Status encodeTiff(const Image& image, const EncodeOptions& /*options*/, const std::string& path,
                  RunContext& context) {
    return writeTiff(image, path, COMPRESSION_NONE, context.pieces());
}

Status encodeTiffPackBits(const Image& image, const EncodeOptions& /*options*/,
                          const std::string& path, RunContext& context) {
    return writeTiff(image, path, COMPRESSION_PACKBITS, context.pieces());
}

Status encodeTiffLzw(const Image& image, const EncodeOptions& /*options*/, const std::string& path,
                     RunContext& context) {
    return writeTiff(image, path, COMPRESSION_LZW, context.pieces());
}

}  // namespace convertimg
