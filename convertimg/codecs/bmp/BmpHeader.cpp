/*
 * Turns the first bytes of a BMP into a checked BmpHeader, then derives from it the facts for the
 * size check and the palette. Parsing goes from signature to info header size, fields, compression
 * with its masks, depth and pixel offset, and stops at the first error. The order matters: the
 * size check bounds the copy of the info header, and reading the masks may move the palette offset
 * that readBmpPalette later uses. factsOf and readBmpPalette expect a header that parseBmpHeader
 * accepted.
 */
#include "convertimg/codecs/bmp/BmpHeader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "convertimg/core/ByteReader.h"

namespace convertimg::detail {

namespace {

constexpr std::size_t kFileHeader = 14;

// Besides refusing unknown layouts, this caps the size at 124, the length of the buffer that
// readInfo copies into.
Status checkInfoSize(std::uint32_t infoSize) {
    switch (infoSize) {
        case 12:
        case 16:
        case 40:
        case 52:
        case 56:
        case 64:
        case 108:
        case 124:
            return Ok{};
        default:
            return fail(ErrorCode::Unsupported,
                        "en-tête BMP de " + std::to_string(infoSize) + " octets");
    }
}

// The info header's fields; those past a short header read as zero.
void readInfo(std::span<const std::uint8_t> head, BmpHeader& h) {
    // Zero-filled and always full length, so one sequence of reads serves every header size.
    // Reading starts at 4, past the size field. The caller has checked that head holds infoSize
    // bytes after the file header.
    std::array<std::uint8_t, 124> info{};
    std::memcpy(info.data(), head.data() + kFileHeader, h.infoSize);
    ByteReader f(info, 4);
    // The 12-byte header has unsigned 16-bit sizes, so it cannot be top-down, and palette entries
    // of three bytes. Its compression stays kBmpRgb.
    if (h.infoSize == 12) {
        h.width = f.u16();
        h.height = f.u16();
        f.u16();  // planes
        h.bits = f.u16();
        h.paletteEntryBytes = 3;
    } else {
        h.width = f.i32();
        const std::int32_t height = f.i32();
        h.topDown = height < 0;
        // Widened before the sign change: the lowest 32-bit value has no positive counterpart in
        // 32 bits.
        h.height = h.topDown ? -static_cast<std::int64_t>(height) : height;
        f.u16();  // planes
        h.bits = f.u16();
        h.compression = f.u32();
        f.skip(12);  // image size, resolution
        h.colorsUsed = f.u32();
        f.skip(4);  // important colours
        // These are bytes 40 to 55 of the info header. A 40-byte header yields zeros here, and
        // readMasks fills them in from the bytes that follow it.
        for (std::size_t i = 0; i < 4; ++i) {
            h.masks[i] = f.u32();
        }
    }
    h.paletteOffset = kFileHeader + h.infoSize;
}

// Bit-field masks: after a 40-byte header they follow it; a header too short
// for the alpha mask has none.
Status readMasks(std::span<const std::uint8_t> head, BmpHeader& h) {
    if (h.bits != 16 && h.bits != 32) {
        return fail(ErrorCode::Corrupt, "champs de bits sur " + std::to_string(h.bits) + " bits");
    }
    if (h.infoSize == 40) {
        ByteReader m(head, h.paletteOffset);
        const int count = h.compression == kBmpAlphaBitFields ? 4 : 3;
        for (int i = 0; i < count; ++i) {
            h.masks[static_cast<std::size_t>(i)] = m.u32();
        }
        if (m.failed()) {
            return fail(ErrorCode::Truncated, "masques de couleur absents");
        }
        if (count == 3) {
            h.masks[3] = 0;
        }
        // The masks stand between header and palette: with three of them the palette offset goes
        // from 54 to 66.
        h.paletteOffset += static_cast<std::size_t>(count) * 4;
    } else if (h.infoSize < 56 && h.compression == kBmpBitFields) {
        h.masks[3] = 0;
    }
    // An alpha mask alone is not enough, as no colour could be read from the pixels.
    if (h.masks[0] == 0 && h.masks[1] == 0 && h.masks[2] == 0) {
        return fail(ErrorCode::Corrupt, "masques de couleur nuls");
    }
    return Ok{};
}

// Compression 4 is run-length 24-bit in OS/2 headers. Headers of 16, 40 or 64
// bytes may be OS/2 ones (an OS/2 writer may cut its 64-byte header to 40); in
// them 4 with 24 bits is taken as run-length, the JPEG of a Windows BMP being
// meant for printers only. v4 and v5 headers are Windows ones.
bool rle24(const BmpHeader& h) {
    const bool maybeOs2 = h.infoSize == 16 || h.infoSize == 40 || h.infoSize == 64;
    return maybeOs2 && h.compression == kBmpRle24 && h.bits == 24;
}

Status checkCompression(std::span<const std::uint8_t> head, BmpHeader& h) {
    const bool os2v2 = h.infoSize == 16 || h.infoSize == 64;
    // Must come before the OS/2 refusal below, which would otherwise catch value 4 as well. In a
    // 40-byte header, 4 with another depth than 24 falls through to the last refusal.
    if (rle24(h)) {
        return Ok{};
    }
    if (os2v2 && h.compression >= kBmpBitFields) {
        return fail(ErrorCode::Unsupported, "compression OS/2 " + std::to_string(h.compression));
    }
    if (h.compression == kBmpBitFields || h.compression == kBmpAlphaBitFields) {
        return readMasks(head, h);
    }
    if (h.compression == kBmpRle8 || h.compression == kBmpRle4) {
        if (h.bits != (h.compression == kBmpRle8 ? 8 : 4)) {
            return fail(ErrorCode::Corrupt,
                        "compression RLE sur " + std::to_string(h.bits) + " bits");
        }
        return Ok{};
    }
    if (h.compression != kBmpRgb) {
        return fail(ErrorCode::Unsupported, "compression BMP " + std::to_string(h.compression));
    }
    return Ok{};
}

// Row reading divides by these depths and shifts by them, so a depth of 0 must not get past here.
Status checkDepth(int bits) {
    switch (bits) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            return Ok{};
        default:
            return fail(ErrorCode::Unsupported, "profondeur de " + std::to_string(bits) + " bits");
    }
}

}  // namespace

Result<BmpHeader> parseBmpHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
    if (head.size() < 2 || head[0] != 'B' || head[1] != 'M') {
        return fail(ErrorCode::NotThisFormat, "signature BM absente");
    }
    ByteReader r(head);
    // Skips the signature, the declared file size and the reserved fields; the real file size is
    // used instead of the declared one.
    r.skip(10);
    BmpHeader h;
    h.dataOffset = r.u32();
    h.infoSize = r.u32();
    if (r.failed()) {
        return fail(ErrorCode::Truncated, "en-tête BMP incomplet");
    }
    if (auto ok = checkInfoSize(h.infoSize); !ok) {
        return ok.error();
    }
    // The head is shorter than kBmpHeadBytes when the file is, so the info header may be cut off;
    // readInfo copies without checking.
    if (head.size() < kFileHeader + h.infoSize) {
        return fail(ErrorCode::Truncated, "en-tête BMP incomplet");
    }
    readInfo(head, h);
    if (auto ok = checkCompression(head, h); !ok) {
        return ok.error();
    }
    if (auto ok = checkDepth(h.bits); !ok) {
        return ok.error();
    }
    // Keeps fileSize - dataOffset from wrapping below zero in factsOf. An offset equal to the file
    // size passes here and leaves zero available bytes.
    if (h.dataOffset == 0 || h.dataOffset > fileSize) {
        return fail(h.dataOffset == 0 ? ErrorCode::Corrupt : ErrorCode::Truncated,
                    "position des pixels hors du fichier");
    }
    if (h.rle() && h.topDown) {
        return fail(ErrorCode::Corrupt, "image RLE de haut en bas");
    }
    return h;
}

HeaderFacts factsOf(const BmpHeader& h, std::uint64_t fileSize) {
    HeaderFacts facts{.width = h.width,
                      .height = h.height,
                      .channels = 4,
                      .availableBytes = fileSize - h.dataOffset};
    // A zero or negative size would wrap in the unsigned arithmetic; minDataBytes then keeps its
    // default.
    if (h.width > 0 && h.height > 0) {
        const std::uint64_t usedBytes =
            (static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.bits) + 7) / 8;
        // The last row's padding is often left out.
        facts.minDataBytes =
            h.rle() ? 2
                    : multiplySaturated(h.rowBytes(), static_cast<std::uint64_t>(h.height - 1)) +
                          usedBytes;
    }
    return facts;
}

BmpPalette readBmpPalette(const InputFile& file, const BmpHeader& h) {
    BmpPalette palette{};
    // Without a count, 4 bits give 16 entries. The cap at 256 below keeps a larger declared count
    // within both arrays.
    std::size_t count = h.colorsUsed != 0 ? h.colorsUsed : std::size_t{1} << std::min(h.bits, 8);
    count = std::min<std::size_t>(count, 256);
    const std::size_t step = static_cast<std::size_t>(h.paletteEntryBytes);
    std::array<std::uint8_t, 256 * 4> entries{};
    // Only whole entries count: 10 bytes read at 4 per entry give 2.
    count = std::min(count, file.readAt(h.paletteOffset, {entries.data(), count * step}) / step);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(&palette.bgr[i * 3], &entries[i * step], 3);
    }
    // Colours past this count stay zero in bgr, but holds() is false for them, which lets the row
    // readers refuse such an index instead of drawing it black.
    palette.entries.count = static_cast<unsigned>(count);
    return palette;
}

}  // namespace convertimg::detail
