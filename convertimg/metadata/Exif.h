#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "convertimg/core/Image.h"
#include "convertimg/core/InputFile.h"
#include "convertimg/core/Metadata.h"
#include "convertimg/metadata/TiffStructure.h"

namespace convertimg::metadata {

// Larger blocks are dropped: a JPEG segment holds at most 64 KiB, and cameras
// write a few dozen.
constexpr std::size_t kMaxBlockBytes = std::size_t{4} << 20;

// The orientation (1..8) that an EXIF block gives its pixels; 1 when it is
// absent, out of range or the block is malformed.
int exifOrientation(std::span<const std::uint8_t> exif);

// The EXIF block made true to pixels of width x height: checked whole (every
// directory and value inside the block), orientation 1, pixel dimensions set
// where the block gives them, and the thumbnail dropped when the pixels were
// `turned` (it shows them as they were). Offsets stay where they were, so a
// maker note keeps its own. Empty when the block is damaged or too large.
std::vector<std::uint8_t> exifForPixels(std::span<const std::uint8_t> exif, int width, int height,
                                        bool turned);

// Gives the image the blocks its file held, checked and made true to its
// pixels (see exifForPixels); blocks over kMaxBlockBytes are dropped.
void attachMetadata(Image& image, Metadata found, bool turned);

// An EXIF block taken apart for a TIFF file, whose first directory gets the
// block's image tags (without those that describe a layout of pixels) and
// links to the EXIF and GPS directories.
struct ExifDirectories {
    ByteOrder order = ByteOrder::Little;
    TiffDirectory image;
    std::optional<TiffDirectory> exif;
    std::optional<TiffDirectory> interop;
    std::optional<TiffDirectory> gps;
};
std::optional<ExifDirectories> exifDirectories(std::span<const std::uint8_t> exif);

// Whether a tag of a TIFF file's first directory belongs to the picture's
// description (and so to its EXIF block) rather than to how its pixels are stored.
bool describesPicture(std::uint16_t tag);

// The EXIF, XMP and IPTC of a TIFF file's first directory. A damaged part is
// left out; the rest is kept.
Metadata tiffFileMetadata(const InputFile& file);

// The directories' tags and links as one EXIF block (a structure of its own).
std::vector<std::uint8_t> exifBlock(const ExifDirectories& parts);

constexpr std::uint16_t kTagOrientation = 0x0112;
constexpr std::uint16_t kTagXmp = 700;
constexpr std::uint16_t kTagIptc = 33723;
constexpr std::uint16_t kTagExifIfd = 0x8769;
constexpr std::uint16_t kTagGpsIfd = 0x8825;
constexpr std::uint16_t kTagInteropIfd = 0xA005;
constexpr std::uint16_t kTagPixelWidth = 0xA002;  // in the EXIF directory
constexpr std::uint16_t kTagPixelHeight = 0xA003;
constexpr std::uint16_t kTagThumbnailOffset = 0x0201;  // in the thumbnail's directory
constexpr std::uint16_t kTagThumbnailBytes = 0x0202;

}  // namespace convertimg::metadata
