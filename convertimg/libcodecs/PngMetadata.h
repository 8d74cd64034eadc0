#pragma once

#include "core/Metadata.h"

#include <cstdint>
#include <vector>

#include <spng.h>

namespace convertimg::detail {

// The EXIF (eXIf, or the "Raw profile type exif" text that other programs
// write), XMP (iTXt, or "Raw profile type xmp") and IPTC ("Raw profile type
// iptc", or the Photoshop resources of "Raw profile type 8bim") of a PNG whose chunks libspng has
// read. Malformed ones are left out.
Metadata pngMetadata(spng_ctx* ctx);

struct PngChunk {
    char type[5];
    std::vector<std::uint8_t> data;
};

// The chunks that carry `metadata` in a PNG: eXIf, XMP as iTXt, IPTC as the
// compressed raw-profile text that readers of IPTC in PNG look for, deflated
// at `level`.
std::vector<PngChunk> pngMetadataChunks(const Metadata& metadata, int level);

}  // namespace convertimg::detail
