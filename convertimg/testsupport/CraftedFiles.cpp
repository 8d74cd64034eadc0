/*
 * Builds small BMP, PCX and TGA files in memory, appending header fields, colours and pixel data
 * to a Bytes buffer in file order. The caller's values go in as given, without a check that they
 * agree, so a test can ask for a header that contradicts its data. Only the BMP builder derives
 * sizes and offsets from its arguments.
 */
#include "convertimg/testsupport/CraftedFiles.h"

namespace convertimg::test {

Bytes bmpFile(std::uint32_t infoSize, std::int32_t width, std::int32_t height, unsigned bits,
              std::uint32_t compression, const std::vector<Rgba>& palette,
              const std::vector<std::uint8_t>& data, std::vector<std::uint32_t> masks) {
    const bool core = infoSize == 12;
    const std::uint32_t entry = core ? 3 : 4;
    const bool masksAfter = infoSize == 40 && !masks.empty();
    // Where the pixels start: a 40-byte header with three masks and two colours gives 14 + 40 + 12
    // + 8 = 74. The 12-byte header has 3-byte colours: two of them give 14 + 12 + 6 = 32.
    const std::uint32_t offset = 14 + infoSize +
                                 (masksAfter ? 4 * static_cast<std::uint32_t>(masks.size()) : 0) +
                                 entry * static_cast<std::uint32_t>(palette.size());
    Bytes f;
    f.text("BM").u32(offset + static_cast<std::uint32_t>(data.size())).u32(0).u32(offset);
    f.u32(infoSize);
    if (core) {
        // This header has 16-bit sides and no compression field, so `compression` and `masks` have
        // no effect here.
        f.u16(static_cast<unsigned>(width)).u16(static_cast<unsigned>(height)).u16(1).u16(bits);
    } else {
        f.u32(static_cast<std::uint32_t>(width))
            .u32(static_cast<std::uint32_t>(height))
            .u16(1)
            .u16(bits);
        f.u32(compression).u32(static_cast<std::uint32_t>(data.size())).u32(2835).u32(2835);
        f.u32(static_cast<std::uint32_t>(palette.size())).u32(0);
        // The fields up to here fill 40 bytes. Four masks bring a longer header to 56, so
        // `infoSize` must be 40 or at least 56, or the unsigned subtraction below wraps around.
        std::size_t written = 40;
        if (infoSize > 40) {
            for (std::size_t i = 0; i < 4; ++i, written += 4) {
                f.u32(i < masks.size() ? masks[i] : 0);
            }
        }
        f.zeros(infoSize - written);
        if (masksAfter) {
            for (std::uint32_t m : masks) {
                f.u32(m);
            }
        }
    }
    for (const Rgba& c : palette) {
        f.raw({c.b, c.g, c.r});
        if (!core) {
            f.u8(0);
        }
    }
    f.data.insert(f.data.end(), data.begin(), data.end());
    return f;
}

Bytes pcxFile(unsigned bits, unsigned planes, unsigned bytesPerLine,
              const std::vector<Rgba>& headerPalette, const std::vector<std::uint8_t>& data,
              const std::vector<Rgba>& vga) {
    Bytes f;
    // The window's corners are inclusive: 0 to 2 and 0 to 1 give 3 x 2 pixels.
    f.raw({0x0A, 5, 1, bits}).u16(0).u16(0).u16(2).u16(1).u16(72).u16(72);
    for (std::size_t i = 0; i < 16; ++i) {
        const Rgba c = i < headerPalette.size() ? headerPalette[i] : Rgba{0, 0, 0};
        f.raw({c.r, c.g, c.b});
    }
    f.u8(0).u8(planes).u16(bytesPerLine).u16(1).u16(0).u16(0).zeros(54);
    f.data.insert(f.data.end(), data.begin(), data.end());
    if (!vga.empty()) {
        // The marker byte and 256 colours always add 769 bytes, black filling a short palette.
        f.u8(0x0C);
        for (std::size_t i = 0; i < 256; ++i) {
            const Rgba c = i < vga.size() ? vga[i] : Rgba{0, 0, 0};
            f.raw({c.r, c.g, c.b});
        }
    }
    return f;
}

Bytes tgaFile(unsigned type, unsigned bits, unsigned descriptor,
              const std::vector<std::uint8_t>& data, const std::vector<std::uint8_t>& map,
              unsigned mapLength, unsigned mapBits, unsigned mapFirst) {
    Bytes f;
    // `mapLength` and `mapBits` are not worked out from `map`: the caller must pass values that
    // match its bytes.
    f.u8(0).u8(map.empty() ? 0 : 1).u8(type).u16(mapFirst).u16(mapLength).u8(mapBits);
    f.u16(0).u16(0).u16(3).u16(2).u8(bits).u8(descriptor);
    f.data.insert(f.data.end(), map.begin(), map.end());
    f.data.insert(f.data.end(), data.begin(), data.end());
    return f;
}

}  // namespace convertimg::test
