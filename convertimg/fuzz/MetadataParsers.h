#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "convertimg/core/InputFile.h"
#include "convertimg/metadata/Blocks.h"
#include "convertimg/metadata/Exif.h"
#include "convertimg/metadata/ExtendedXmp.h"
#include "convertimg/metadata/XmpText.h"

namespace convertimg::fuzz {

// The metadata parsers on their own, past the decoders' own checks: the input
// is taken as an EXIF block, as a TIFF file's first directory, as a PNG raw
// profile, as Photoshop resources around IPTC, and as an XMP packet and the
// pieces of its extension.
inline void parseAsMetadata(const std::uint8_t* data, std::size_t size) {
    using namespace convertimg::metadata;
    const std::span<const std::uint8_t> bytes(data, size);
    (void)exifOrientation(bytes);
    const auto exif = exifForPixels(bytes, 640, 480, size % 2 == 1);
    (void)exifForPixels(exif, 480, 640, true);
    if (const auto parts = exifDirectories(bytes)) {
        (void)exifForPixels(exifBlock(*parts), 8, 8, false);
    }
    const convertimg::MemoryFile file(bytes);
    (void)tiffFileMetadata(file);
    (void)rawProfileBytes({reinterpret_cast<const char*>(data), size}, std::size_t{1} << 16);
    (void)iptcFromPhotoshop(bytes);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const TextSpan& d : topDescriptions(text)) {
        (void)movableDescription(text, d);
    }
    XmpExtensionPieces pieces(std::size_t{1} << 16);
    pieces.add(bytes);
    pieces.add(bytes.subspan(size / 2));
    (void)pieces.joined({data, data + size}, std::size_t{1} << 16);
    (void)jpegXmpPayloads(bytes);
}

}  // namespace convertimg::fuzz
