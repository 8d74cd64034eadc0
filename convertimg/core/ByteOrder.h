#pragma once

#include <cstddef>
#include <cstdint>

// Multi-byte fields of a file's bytes, `p` pointing at the first. Shifts
// rather than memcpy, so that they hold in constant expressions and on any
// host: GCC and Clang turn each into one load or store, with a byte swap where
// the order is not the host's.
namespace convertimg {

// Which byte of a field comes first in the file.
enum class ByteOrder : std::uint8_t { Little, Big };

constexpr std::uint16_t loadLittle16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
constexpr std::uint32_t loadLittle32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
constexpr std::uint64_t loadLittle64(const std::uint8_t* p) {
    return std::uint64_t{loadLittle32(p)} | std::uint64_t{loadLittle32(p + 4)} << 32;
}

constexpr std::uint16_t loadBig16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
constexpr std::uint32_t loadBig32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}
constexpr std::uint64_t loadBig64(const std::uint8_t* p) {
    return std::uint64_t{loadBig32(p)} << 32 | std::uint64_t{loadBig32(p + 4)};
}

// A big-endian field of `bytes` bytes, 0 to 8 (IPTC gives lengths of any size).
constexpr std::uint64_t loadBig(const std::uint8_t* p, std::size_t bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        v = v << 8 | p[i];
    }
    return v;
}

constexpr void storeLittle16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr void storeLittle32(std::uint8_t* p, std::uint32_t v) {
    storeLittle16(p, static_cast<std::uint16_t>(v));
    storeLittle16(p + 2, static_cast<std::uint16_t>(v >> 16));
}
constexpr void storeLittle64(std::uint8_t* p, std::uint64_t v) {
    storeLittle32(p, static_cast<std::uint32_t>(v));
    storeLittle32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

constexpr void storeBig16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
constexpr void storeBig32(std::uint8_t* p, std::uint32_t v) {
    storeBig16(p, static_cast<std::uint16_t>(v >> 16));
    storeBig16(p + 2, static_cast<std::uint16_t>(v));
}
constexpr void storeBig64(std::uint8_t* p, std::uint64_t v) {
    storeBig32(p, static_cast<std::uint32_t>(v >> 32));
    storeBig32(p + 4, static_cast<std::uint32_t>(v));
}

// In an order known only from the file (TIFF's "II" or "MM").
constexpr std::uint16_t load16(const std::uint8_t* p, ByteOrder order) {
    return order == ByteOrder::Big ? loadBig16(p) : loadLittle16(p);
}
constexpr std::uint32_t load32(const std::uint8_t* p, ByteOrder order) {
    return order == ByteOrder::Big ? loadBig32(p) : loadLittle32(p);
}
constexpr std::uint64_t load64(const std::uint8_t* p, ByteOrder order) {
    return order == ByteOrder::Big ? loadBig64(p) : loadLittle64(p);
}
constexpr void store16(std::uint8_t* p, std::uint16_t v, ByteOrder order) {
    if (order == ByteOrder::Big) {
        storeBig16(p, v);
    } else {
        storeLittle16(p, v);
    }
}
constexpr void store32(std::uint8_t* p, std::uint32_t v, ByteOrder order) {
    if (order == ByteOrder::Big) {
        storeBig32(p, v);
    } else {
        storeLittle32(p, v);
    }
}
constexpr void store64(std::uint8_t* p, std::uint64_t v, ByteOrder order) {
    if (order == ByteOrder::Big) {
        storeBig64(p, v);
    } else {
        storeLittle64(p, v);
    }
}

}  // namespace convertimg
