// TIFF reading: plain 8- and 16-bit gray and RGB are read as stored (exact,
// alpha kept straight); every other layout goes through libtiff's RGBA
// interface. Either way the pixels are then turned upright as the orientation
// tag says.
#include <algorithm>
#include <string>
#include <vector>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/ExifOrientation.h"
#include "convertimg/codecs/LibraryReasons.h"
#include "convertimg/codecs/tiff/TiffBlocks.h"
#include "convertimg/codecs/tiff/TiffHandle.h"
#include "convertimg/core/HeaderCheck.h"
#include "convertimg/core/IccProfile.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/core/RowBands.h"
#include "convertimg/core/WindowedFile.h"
#include "convertimg/metadata/Exif.h"

namespace convertimg {
namespace {

// The best ratio each compression can reach, in pixels per byte of file, for
// the size check before allocation (fax codes spend about a bit per blank row).
struct CompressionRatio {
    std::uint16_t compression;
    std::uint64_t pixelsPerByte;
};
constexpr CompressionRatio kRatios[] = {
    {COMPRESSION_NONE, 8},           {COMPRESSION_PACKBITS, 8 * 64},
    {COMPRESSION_LZW, 8 * 4096},     {COMPRESSION_ADOBE_DEFLATE, 8 * 1032},
    {COMPRESSION_DEFLATE, 8 * 1032}, {COMPRESSION_JPEG, 8 * 64},
};
constexpr std::uint64_t kOtherRatio = std::uint64_t{1} << 20;

std::uint64_t ratioFor(std::uint16_t compression) {
    for (const auto& r : kRatios) {
        if (r.compression == compression) {
            return r.pixelsPerByte;
        }
    }
    return kOtherRatio;
}

struct Layout {
    std::uint16_t photometric = 0;
    std::uint16_t bits = 0;
    std::uint16_t samples = 0;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    std::uint16_t extraCount = 0;
    std::uint16_t extraType = EXTRASAMPLE_UNSPECIFIED;
};

Layout layoutOf(TIFF* tif) {
    Layout l;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &l.photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
    std::uint16_t* types = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &l.extraCount, &types) && l.extraCount > 0 &&
        types) {
        l.extraType = types[0];
    }
    return l;
}

// The tag's turn (as EXIF's, which took it from TIFF), 1 when out of range.
int orientationOf(const Layout& l) {
    return l.orientation >= 1 && l.orientation <= 8 ? l.orientation : 1;
}

// Formats read as stored: 8- or 16-bit unsigned gray or RGB, with at most one
// alpha sample, in strips, tiles or planes.
bool readsAsStored(const Layout& l) {
    const bool gray =
        l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    const int base = gray ? 1 : l.photometric == PHOTOMETRIC_RGB ? 3 : 0;
    if (base == 0 || (l.bits != 8 && l.bits != 16) || l.sampleFormat != SAMPLEFORMAT_UINT) {
        return false;
    }
    if (l.samples == base) {
        return l.extraCount == 0;
    }
    return l.samples == base + 1 && l.extraCount == 1 &&
           (l.extraType == EXTRASAMPLE_UNASSALPHA || l.extraType == EXTRASAMPLE_ASSOCALPHA);
}

// Premultiplied colour back to straight alpha, in rows [first, last).
void unpremultiply(Image& image, int first, int last) {
    const int c = image.channels();
    for (int y = first; y < last; ++y) {
        std::uint8_t* p = image.row(y);
        for (int x = 0; x < image.width; ++x, p += c) {
            const unsigned a = p[c - 1];
            if (a == 255) {
                continue;
            }
            for (int k = 0; k < c - 1; ++k) {
                p[k] = a == 0
                           ? 0
                           : static_cast<std::uint8_t>(std::min(255u, (p[k] * 255u + a / 2) / a));
            }
        }
    }
}

// What the stored samples need once read, in rows [first, last).
void finishRows(const Layout& l, Image& image, int first, int last) {
    if (l.photometric == PHOTOMETRIC_MINISWHITE) {
        const int c = image.channels();
        for (int y = first; y < last; ++y) {
            std::uint8_t* p = image.row(y);
            const std::size_t bytes = static_cast<std::size_t>(image.width) * c;
            for (std::size_t i = 0; i < bytes; i += c) {
                p[i] ^= 0xFF;
            }
        }
    }
    if (l.extraCount == 1 && l.extraType == EXTRASAMPLE_ASSOCALPHA) {
        unpremultiply(image, first, last);
    }
}

// The file offset of each uncompressed strip, when every one holds all its
// rows inside the file in the order libtiff would hand them out: then the
// strips need no libtiff, and any worker can read any of them. Empty when
// libtiff must read them (it also says why one is unreadable).
std::vector<std::uint64_t> plainStrips(TIFF* tif, const InputFile& file, std::size_t stride,
                                       std::uint32_t rowsPerStrip, std::uint32_t height) {
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    const std::uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    if (compression != COMPRESSION_NONE || fillOrder != FILLORDER_MSB2LSB ||
        TIFFNumberOfStrips(tif) < strips) {
        return {};
    }
    std::vector<std::uint64_t> offsets(strips);
    for (std::uint32_t s = 0; s < strips; ++s) {
        const std::uint64_t rows = std::min(rowsPerStrip, height - s * rowsPerStrip);
        const std::uint64_t bytes = stride * rows;
        offsets[s] = TIFFGetStrileOffset(tif, s);
        if (TIFFGetStrileByteCount(tif, s) < bytes || offsets[s] > file.size() ||
            file.size() - offsets[s] < bytes) {
            return {};
        }
    }
    return offsets;
}

// Strips that follow one another in the file as their rows do in the image,
// read with one call: libtiff cuts a one-strip file into strips of about 8 KiB,
// 113 reads for a 0.3 megapixel photo.
struct StripRun {
    std::uint32_t y = 0;  // its first row
    std::uint64_t offset = 0;
    std::size_t bytes = 0;
};

std::vector<StripRun> stripRuns(Image& image, const std::vector<std::uint64_t>& offsets,
                                std::uint32_t rowsPerStrip, std::uint32_t y0, std::uint32_t y1) {
    std::vector<StripRun> runs;
    for (std::uint32_t y = y0; y < y1; y += rowsPerStrip) {
        const std::size_t bytes = image.stride * std::min(rowsPerStrip, y1 - y);
        const std::uint64_t offset = offsets[y / rowsPerStrip];
        if (!runs.empty()) {
            StripRun& last = runs.back();
            const bool follows =
                last.offset + last.bytes == offset &&
                image.row(static_cast<int>(last.y)) + last.bytes == image.row(static_cast<int>(y));
            if (follows) {
                last.bytes += bytes;
                continue;
            }
        }
        runs.push_back({y, offset, bytes});
    }
    return runs;
}

Result<Image> readStored(TIFF* tif, const InputFile& file, const Layout& l, int w, int h,
                         const DecodeLimits& limits, RunContext& context,
                         const detail::TiffMessages& messages) {
    const bool gray = l.photometric != PHOTOMETRIC_RGB;
    const bool alpha = l.extraCount == 1;
    const PixelFormat format = gray ? (alpha ? PixelFormat::GrayAlpha8 : PixelFormat::Gray8)
                                    : (alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8);
    Image image = context.imageForBands(w, h, format);  // every strip read, or refused
    if (TIFFIsTiled(tif) || l.planar == PLANARCONFIG_SEPARATE || l.bits == 16) {
        if (auto read = detail::readTiffBlocks(tif, image, messages); !read) {
            return read.error();
        }
        finishRows(l, image, 0, h);
        return image;
    }
    if (static_cast<std::size_t>(TIFFScanlineSize(tif)) != image.stride) {
        return fail(ErrorCode::Corrupt, "longueur de ligne TIFF incohérente");
    }
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const auto height = static_cast<std::uint32_t>(h);
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, height);
    const auto unreadable = [](std::uint32_t y) {
        return "ligne TIFF " + std::to_string(y) + " illisible";
    };
    const std::vector<std::uint64_t> offsets =
        plainStrips(tif, file, image.stride, rowsPerStrip, height);
    if (!offsets.empty()) {
        // Bands of whole strips read in place by every free worker.
        const RowBands bands(static_cast<int>(offsets.size()), image.stride * rowsPerStrip,
                             limits.bandBytes);
        const Status read =
            forEachBand(context.pieces(), bands, [&](std::size_t, int first, int last) -> Status {
                const auto y0 = static_cast<std::uint32_t>(first) * rowsPerStrip;
                const auto y1 = std::min(height, static_cast<std::uint32_t>(last) * rowsPerStrip);
                for (const StripRun& run : stripRuns(image, offsets, rowsPerStrip, y0, y1)) {
                    if (!file.readExactly(run.offset,
                                          {image.row(static_cast<int>(run.y)), run.bytes})) {
                        return fail(ErrorCode::Corrupt, unreadable(run.y));
                    }
                }
                finishRows(l, image, static_cast<int>(y0), static_cast<int>(y1));
                return Ok{};
            });
        if (!read) {
            return read.error();
        }
        return image;
    }
    // A strip at a time straight into the image's rows: uncompressed strips are
    // read in place, with no copy.
    for (std::uint32_t y = 0; y < height; y += rowsPerStrip) {
        if (stopRequested()) {
            return stoppedError();
        }
        const std::uint32_t rows = std::min(rowsPerStrip, height - y);
        const auto bytes = static_cast<tmsize_t>(image.stride * rows);
        if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, 0), image.row(static_cast<int>(y)),
                                 bytes) != bytes) {
            return detail::tiffError(ErrorCode::Corrupt, unreadable(y), messages);
        }
    }
    finishRows(l, image, 0, h);
    return image;
}

struct RgbaImage {
    TIFFRGBAImage img{};
    bool begun = false;
    ~RgbaImage() {
        if (begun) {
            TIFFRGBAImageEnd(&img);
        }
    }
};

Result<Image> readThroughRgba(TIFF* tif, const Layout& l, int w, int h, RunContext& context,
                              const detail::TiffMessages& messages) {
    char why[1024] = {};
    if (!TIFFRGBAImageOK(tif, why)) {
        return fail(ErrorCode::Unsupported,
                    detail::withReason("variante TIFF", detail::tiffReason(why)));
    }
    RgbaImage rgba;
    if (!TIFFRGBAImageBegin(&rgba.img, tif, 1, why)) {
        return fail(ErrorCode::Unsupported,
                    detail::withReason("variante TIFF", detail::tiffReason(why)));
    }
    rgba.begun = true;
    // Rows as stored: libtiff flips for orientations 2 to 8 but never rotates,
    // so the turn is left to orientUpright, as for every other reader.
    rgba.img.req_orientation = static_cast<std::uint16_t>(orientationOf(l));
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (!TIFFRGBAImageGet(&rgba.img, raster.data(), static_cast<std::uint32_t>(w),
                          static_cast<std::uint32_t>(h))) {
        return detail::tiffError(ErrorCode::Corrupt, "données TIFF illisibles", messages);
    }
    const bool alpha = rgba.img.alpha != 0;
    const bool gray =
        (l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE) &&
        l.samples - l.extraCount == 1;
    const PixelFormat format = gray ? (alpha ? PixelFormat::GrayAlpha8 : PixelFormat::Gray8)
                                    : (alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8);
    Image image = context.uninitialisedImage(w, h, format);  // every pixel set below
    const int c = image.channels();
    for (std::size_t i = 0; i < raster.size(); ++i) {
        const std::uint32_t p = raster[i];
        std::uint8_t* out = image.pixels.data() + i * c;
        if (gray) {
            out[0] = static_cast<std::uint8_t>(TIFFGetR(p));
        } else {
            out[0] = static_cast<std::uint8_t>(TIFFGetR(p));
            out[1] = static_cast<std::uint8_t>(TIFFGetG(p));
            out[2] = static_cast<std::uint8_t>(TIFFGetB(p));
        }
        if (alpha) {
            out[c - 1] = static_cast<std::uint8_t>(TIFFGetA(p));
        }
    }
    // The RGBA interface hands out premultiplied colour whatever the file holds.
    if (alpha) {
        unpremultiply(image, 0, h);
    }
    return image;
}

}  // namespace

Result<Image> decodeTiff(const InputFile& file, const DecodeLimits& limits, RunContext& context) {
    // The directory's fields and the metadata come from one window of the
    // file; the strips, read in place by several workers, from the file itself.
    const WindowedFile small(file);
    std::uint8_t head[2] = {};
    if (!small.readExactly(0, head) ||
        !((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M'))) {
        return fail(ErrorCode::NotThisFormat, "signature TIFF absente");
    }
    if (file.size() < 8) {
        return fail(ErrorCode::Truncated, "en-tête TIFF incomplet");
    }
    detail::TiffMessages messages;
    detail::TiffSource source{&small, 0};
    // One strip or tile buffer never needs more than the whole image at 16 bits x 4 samples.
    const auto maxAlloc = static_cast<std::int64_t>(
        std::min<std::uint64_t>(limits.maxPixels * 8 + (1u << 20), std::uint64_t{1} << 31));
    detail::TiffPtr tif = detail::openTiffForRead(source, messages, maxAlloc);
    if (!tif) {
        return detail::tiffError(ErrorCode::Corrupt, "en-tête TIFF illisible", messages);
    }

    std::uint32_t width = 0, height = 0;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    if (auto ok = checkCompressedSize(width, height, file.size(), ratioFor(compression), limits);
        !ok) {
        return ok.error();
    }
    if (!TIFFIsCODECConfigured(compression)) {
        return fail(ErrorCode::Unsupported,
                    "compression TIFF " + std::to_string(compression) + " non prise en charge");
    }
    const Layout layout = layoutOf(tif.get());
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    messages.readingPixels = true;
    Result<Image> image = readsAsStored(layout)
                              ? readStored(tif.get(), file, layout, w, h, limits, context, messages)
                              : readThroughRgba(tif.get(), layout, w, h, context, messages);
    if (!image) {
        return image;
    }
    const int orientation = orientationOf(layout);
    if (orientation != 1) {
        image = detail::orientUpright(image.value(), orientation, context);
    }
    if (messages.dataWarnings > 0) {
        return fail(ErrorCode::Corrupt,
                    detail::withReason("données TIFF endommagées",
                                       detail::tiffReason(messages.firstDataWarning)));
    }
    std::uint32_t iccSize = 0;
    void* icc = nullptr;
    if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize > 0) {
        attachIccProfile(image.value(), {static_cast<const std::uint8_t*>(icc), iccSize});
    }
    metadata::attachMetadata(image.value(), metadata::tiffFileMetadata(small), orientation != 1);
    return image;
}

}  // namespace convertimg
