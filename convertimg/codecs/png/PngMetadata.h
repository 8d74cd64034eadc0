#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <spng.h>

#include "convertimg/core/Error.h"
#include "convertimg/core/Image.h"
#include "convertimg/core/Metadata.h"

namespace convertimg::detail {

// The EXIF (eXIf, or the "Raw profile type exif" text that other programs
// write), XMP (iTXt, or "Raw profile type xmp") and IPTC ("Raw profile type
// iptc", or the Photoshop resources of "Raw profile type 8bim") of a PNG, the
// first of each kind. Malformed blocks are left out.
class PngMetadataReader {
  public:
    // A text chunk's keyword and (inflated) text; iTXt is `international`.
    void text(std::string_view keyword, std::string_view text, bool international);
    void exif(std::span<const std::uint8_t> block);
    // A chunk as a reader of its own finds it (eXIf, tEXt, zTXt, iTXt); false
    // when its layout is malformed, which libspng then judges.
    bool chunk(const char* type, std::span<const std::uint8_t> data);
    static bool isMetadataChunk(const char* type);
    Metadata take() { return std::move(found_); }

  private:
    Metadata found_;
};

// The metadata of a PNG whose chunks libspng has read.
Metadata pngMetadata(spng_ctx* ctx);

struct PngChunk {
    char type[5];
    std::vector<std::uint8_t> data;
};

// The chunks that carry `metadata` in a PNG: eXIf, XMP as iTXt, IPTC as the
// compressed raw-profile text that readers of IPTC in PNG look for, deflated
// at `level`. An error when the IPTC cannot be compressed: it is never left
// out without a word.
Result<std::vector<PngChunk>> pngMetadataChunks(const Metadata& metadata, int level);

}  // namespace convertimg::detail
