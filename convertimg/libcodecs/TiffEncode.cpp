// TIFF writing: contiguous 8-bit strips, gray or RGB, with an unassociated
// alpha sample when the image has alpha. LZW goes with the horizontal
// predictor, which every current reader takes and which makes photographs
// much smaller. Strips of about 64 KiB: 256 KiB ones made files 0.6 % smaller
// on the bench's photographs, but each worker holds a strip or two in buffers.
#include "LibCodecs.h"

#include "OutputFile.h"
#include "TiffHandle.h"
#include "core/PixelRows.h"
#include "metadata/TiffFileMetadata.h"

#include <vector>

namespace convertimg {
namespace {

constexpr std::uint32_t kStripBytes = 64 * 1024;

Status writeTiff(const Image& image, const std::string& path, std::uint16_t compression) {
    if (image.width <= 0 || image.height <= 0) return fail(ErrorCode::Unsupported, "image vide");
    const bool gray = image.format == PixelFormat::Gray8 || image.format == PixelFormat::GrayAlpha8;
    const bool alpha = hasAlpha(image.format);
    const PixelFormat rowFormat =
        gray ? image.format : (alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8);
    const int samples = channelsOf(rowFormat);
    const std::uint32_t rowBytes = static_cast<std::uint32_t>(image.width) * samples;

    detail::TiffMessages messages;
    detail::TiffPtr tif = detail::openTiffForWrite(path, messages);
    if (!tif) {
        return detail::discardOutput(
            path,
            detail::tiffError(ErrorCode::WriteFailed, "impossible de créer " + path, messages));
    }
    TIFF* t = tif.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_LZW) {
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    if (alpha) {
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (!image.icc.empty()) {
        TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(image.icc.size()),
                     image.icc.data());
    }
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, kStripBytes / rowBytes));

    // libtiff may change the row it is given, so each row is copied first.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width) * samples);
    bool written = true;
    for (int y = 0; y < image.height && written; ++y) {
        convertRow(image.row(y), image.format, row.data(), rowFormat, image.width);
        written = TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0) >= 0;
    }
    if (written) written = TIFFWriteDirectory(t) != 0;
    tif.reset();
    if (!written || messages.errors > 0) {
        return detail::discardOutput(
            path, detail::tiffError(ErrorCode::WriteFailed, "écriture TIFF impossible", messages));
    }
    if (auto added = metadata::addTiffMetadata(path, image.metadata); !added)
        return detail::discardOutput(path, added.error());
    return Ok{};
}

}  // namespace

Status encodeTiff(const Image& image, const EncodeOptions&, const std::string& path) {
    return writeTiff(image, path, COMPRESSION_NONE);
}

Status encodeTiffPackBits(const Image& image, const EncodeOptions&, const std::string& path) {
    return writeTiff(image, path, COMPRESSION_PACKBITS);
}

Status encodeTiffLzw(const Image& image, const EncodeOptions&, const std::string& path) {
    return writeTiff(image, path, COMPRESSION_LZW);
}

}  // namespace convertimg
