#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The wrappings that each file format puts around the metadata blocks.
namespace convertimg::metadata {

// Prefixes of JPEG's APP1 (EXIF, XMP) and APP13 (Photoshop resources) payloads.
inline constexpr std::string_view kJpegExifPrefix{"Exif\0\0", 6};
inline constexpr std::string_view kJpegXmpPrefix{"http://ns.adobe.com/xap/1.0/\0", 29};
inline constexpr std::string_view kPhotoshopPrefix{"Photoshop 3.0\0", 14};
// The PNG text keyword of XMP in iTXt.
inline constexpr std::string_view kPngXmpKeyword{"XML:com.adobe.xmp"};

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix);

// Bytes of whole IPTC-IIM datasets at the start of `iptc` (padding after them
// is not part of the records).
std::size_t iptcLength(std::span<const std::uint8_t> iptc);

// The IPTC records of Photoshop image resources ("8BIM" blocks, with or
// without the "Photoshop 3.0" prefix); empty when there are none or the
// resources are malformed.
std::vector<std::uint8_t> iptcFromPhotoshop(std::span<const std::uint8_t> resources);
// A JPEG APP13 payload holding `iptc` as its one resource.
std::vector<std::uint8_t> photoshopWithIptc(std::span<const std::uint8_t> iptc);

// The XMP packet made true to pixels of width x height, already turned
// upright: tiff:Orientation 1, and the pixel dimensions (exif:PixelXDimension,
// exif:PixelYDimension, tiff:ImageWidth, tiff:ImageLength) where it gives them,
// as attributes or elements.
void xmpForPixels(std::vector<std::uint8_t>& xmp, int width, int height);

// PNG "Raw profile type NAME" text: a line with the name, one with the byte
// count, then the bytes in hexadecimal. Nullopt when malformed or over
// `maxBytes` (checked before anything is allocated).
std::optional<std::vector<std::uint8_t>> rawProfileBytes(std::string_view text,
                                                         std::size_t maxBytes);
std::string rawProfileText(std::string_view name, std::span<const std::uint8_t> bytes);

}  // namespace convertimg::metadata
