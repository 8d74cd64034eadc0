#pragma once

#include <cstdint>
#include <vector>

namespace convertimg {

// What a photograph says about itself, carried beside its pixels from the
// decoder to the encoder. Each block is empty when the file had none, or when
// it was damaged and dropped.
struct Metadata {
    // A TIFF structure (byte-order mark first), as JPEG's APP1 holds it after
    // "Exif\0\0", already made true to the pixels it travels with.
    std::vector<std::uint8_t> exif;
    std::vector<std::uint8_t> xmp;   // an XMP packet, UTF-8
    std::vector<std::uint8_t> iptc;  // IPTC-IIM records (0x1C ...)

    bool empty() const { return exif.empty() && xmp.empty() && iptc.empty(); }
};

}  // namespace convertimg
