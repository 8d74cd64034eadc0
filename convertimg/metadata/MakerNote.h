#pragma once

#include <cstdint>
#include <span>

#include "convertimg/metadata/TiffStructure.h"

// A camera maker's own block inside the EXIF directory. Most (Canon's among
// them) are a directory whose values are addressed from the TIFF header, so
// they break wherever the block moves; others carry their own header (Nikon's)
// or count from the note's start (Olympus') and move as they are.
namespace convertimg::metadata {

constexpr std::uint16_t kTagMakerNote = 0x927C;

// The maker note `note`, read at offset `from` of its TIFF structure and now
// placed at `to` of another, with the offsets that count from the TIFF header
// moved with it: its directory's value offsets, and the footer giving the
// note's own position that Canon and exiftool write. Left as it is when its
// values do not all lie inside it as read from the header.
void moveMakerNote(std::span<std::uint8_t> note, std::uint32_t from, std::uint32_t to,
                   ByteOrder order);

}  // namespace convertimg::metadata
